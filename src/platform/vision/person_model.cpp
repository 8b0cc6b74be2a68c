#include "platform/vision/person_model.h"

#include <QtGlobal>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/vision/masks.h"

namespace vm::vision {

struct PersonModel::Network {
    Network(const char* name, std::span<const unsigned char> graph, QSize size)
        : name(name), graph(graph), size(size) {}

    // Loads the network on first use; false (and a line in the log, once) when it cannot.
    bool load() {
        if (!net.empty())
            return true;
        if (failed)
            return false;
        try {
            net =
                cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(graph.data()), graph.size());
            net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
            net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        } catch (const cv::Exception& error) {
            qWarning("person model %s could not be loaded: %s", name, error.what());
        }
        failed = net.empty();
        return !failed;
    }

    // The probability plane for a 1 × 3 × H × W blob, or nothing.
    std::optional<cv::Mat> forward(const cv::Mat& blob) {
        if (!load())
            return std::nullopt;
        try {
            net.setInput(blob);
            cv::Mat out = net.forward();
            if (out.total() != size_t(size.width()) * size_t(size.height()) || out.type() != CV_32F)
                return std::nullopt;
            return out.reshape(1, std::vector<int>{size.height(), size.width()});
        } catch (const cv::Exception& error) {
            qWarning("person model %s failed: %s", name, error.what());
            return std::nullopt;
        }
    }

    const char* name;
    std::span<const unsigned char> graph;
    QSize size;
    cv::dnn::Net net;
    bool failed = false;
    cv::Mat small, rgb, blob;  // kept between frames so their buffers are reused
};

PersonModel::PersonModel()
    : general_(std::make_unique<Network>("general", person_model_data::general(),
                                         inputSize(Kind::general))),
      landscape_(std::make_unique<Network>("landscape", person_model_data::landscape(),
                                           inputSize(Kind::landscape))) {}

PersonModel::~PersonModel() = default;

PersonModel::Kind PersonModel::kindFor(int width, int height) {
    return width >= 1.5 * height ? Kind::landscape : Kind::general;
}

QSize PersonModel::inputSize(Kind kind) {
    return kind == Kind::landscape ? QSize(256, 144) : QSize(256, 256);
}

PersonModel::Network& PersonModel::network(Kind kind) {
    return kind == Kind::landscape ? *landscape_ : *general_;
}

std::optional<QImage> PersonModel::segment(const QImage& frame) {
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    Network& model = network(kindFor(frame.width(), frame.height()));
    // Opaque webcam pictures: premultiplied or not, the bytes are B, G, R, A.
    const QImage bgra = asBgra(frame);
    const cv::Mat source(bgra.height(), bgra.width(), CV_8UC4, const_cast<uchar*>(bgra.constBits()),
                         size_t(bgra.bytesPerLine()));
    // The model sees the whole picture stretched to its input.
    const cv::Size input(model.size.width(), model.size.height());
    if (source.size() == input) {
        cv::cvtColor(source, model.rgb, cv::COLOR_BGRA2RGB);
    } else {
        cv::resize(source, model.small, input, 0, 0, cv::INTER_AREA);
        cv::cvtColor(model.small, model.rgb, cv::COLOR_BGRA2RGB);
    }
    cv::dnn::blobFromImage(model.rgb, model.blob, 1.0 / 255);
    const auto probability = model.forward(model.blob);
    if (!probability)
        return std::nullopt;
    QImage mask(model.size, QImage::Format_Grayscale8);
    cv::Mat target(mask.height(), mask.width(), CV_8U, mask.bits(), size_t(mask.bytesPerLine()));
    probability->convertTo(target, CV_8U, 255);
    return mask;
}

std::optional<std::vector<float>> PersonModel::evaluate(Kind kind, std::span<const float> planes) {
    Network& model = network(kind);
    const int h = model.size.height(), w = model.size.width();
    if (planes.size() != size_t(3) * size_t(h) * size_t(w))
        return std::nullopt;
    const int shape[] = {1, 3, h, w};
    const cv::Mat blob(4, shape, CV_32F, const_cast<float*>(planes.data()));
    const auto probability = model.forward(blob);
    if (!probability)
        return std::nullopt;
    const float* values = probability->ptr<float>();
    return std::vector<float>(values, values + size_t(h) * size_t(w));
}

}  // namespace vm::vision
