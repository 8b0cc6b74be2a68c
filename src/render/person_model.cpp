#include "render/person_model.h"

#include <QtGlobal>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <utility>

namespace vm {

struct PersonModelBackend::Model {
    Model(const char* name, std::span<const unsigned char> graph, int width, int height)
        : name(name), graph(graph), width(width), height(height) {}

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
            failed = true;
        }
        return !failed && !net.empty();
    }

    const char* name;
    std::span<const unsigned char> graph;
    int width, height;
    cv::dnn::Net net;
    bool failed = false;
    cv::Mat small, rgb, blob;  // kept between frames so their buffers are reused
};

PersonModelBackend::PersonModelBackend()
    : general_(std::make_unique<Model>("general", person_model_data::general(), 256, 256)),
      landscape_(std::make_unique<Model>("landscape", person_model_data::landscape(), 256, 144)) {}

PersonModelBackend::~PersonModelBackend() = default;

bool PersonModelBackend::usesLandscape(int width, int height) {
    return width >= 1.5 * height;
}

std::optional<QImage> PersonModelBackend::segment(const QImage& frame) {
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    Model& model = usesLandscape(frame.width(), frame.height()) ? *landscape_ : *general_;
    if (!model.load())
        return std::nullopt;
    // Opaque webcam pictures: premultiplied or not, the bytes are B, G, R, A.
    QImage bgra = frame;
    if (frame.format() != QImage::Format_ARGB32_Premultiplied &&
        frame.format() != QImage::Format_ARGB32 && frame.format() != QImage::Format_RGB32)
        bgra = frame.convertToFormat(QImage::Format_RGB32);
    try {
        const cv::Mat source(bgra.height(), bgra.width(), CV_8UC4,
                             const_cast<uchar*>(bgra.constBits()), size_t(bgra.bytesPerLine()));
        // The model sees the whole picture stretched to its input.
        cv::resize(source, model.small, cv::Size(model.width, model.height), 0, 0, cv::INTER_AREA);
        cv::cvtColor(model.small, model.rgb, cv::COLOR_BGRA2RGB);
        cv::dnn::blobFromImage(model.rgb, model.blob, 1.0 / 255);
        model.net.setInput(model.blob);
        const cv::Mat out = model.net.forward();
        if (out.total() != size_t(model.width) * size_t(model.height) || out.type() != CV_32F)
            return std::nullopt;
        QImage mask(model.width, model.height, QImage::Format_Grayscale8);
        const cv::Mat probability(model.height, model.width, CV_32F, const_cast<uchar*>(out.ptr()));
        cv::Mat target(model.height, model.width, CV_8U, mask.bits(), size_t(mask.bytesPerLine()));
        probability.convertTo(target, CV_8U, 255);
        return mask;
    } catch (const cv::Exception& error) {
        qWarning("person model %s failed: %s", model.name, error.what());
        return std::nullopt;
    }
}

}  // namespace vm
