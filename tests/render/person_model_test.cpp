#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "render/person_model.h"

namespace vm {
namespace {

// The converted graph against a direct NumPy evaluation of the model's own operators
// (tools/person_model/reference.py) on a fixed picture: the same numbers within 1e-4.
TEST(PersonModel, ConvertedGraphsMatchTheDirectEvaluationOfTheirOperators) {
    struct Case {
        const char* name;
        std::span<const unsigned char> graph;
    };
    for (const Case& c : {Case{"general", person_model_data::general()},
                          Case{"landscape", person_model_data::landscape()}}) {
        SCOPED_TRACE(c.name);
        std::ifstream in(std::string(VELLOMARK_PERSON_MODEL_DIR) + "/reference_" + c.name + ".bin",
                         std::ios::binary);
        ASSERT_TRUE(in);
        std::int32_t size[2] = {};
        in.read(reinterpret_cast<char*>(size), sizeof size);
        const int h = size[0], w = size[1];
        std::vector<float> picture(std::size_t(h) * w * 3), expected(std::size_t(h) * w);
        in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size() * 4));
        in.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size() * 4));
        ASSERT_TRUE(in);

        cv::dnn::Net net =
            cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(c.graph.data()), c.graph.size());
        const int shape[] = {1, 3, h, w};
        cv::Mat blob(4, shape, CV_32F);
        auto* planes = blob.ptr<float>();
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < h * w; ++i)
                planes[channel * h * w + i] = picture[std::size_t(i) * 3 + channel];
        net.setInput(blob);
        const cv::Mat out = net.forward();
        ASSERT_EQ(out.total(), expected.size());
        double worst = 0, spread = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            worst = std::max(worst, double(std::abs(out.ptr<float>()[i] - expected[i])));
            spread += std::abs(expected[i] - 0.5f);
        }
        EXPECT_LE(worst, 1e-4);
        EXPECT_GT(spread / expected.size(), 0.1) << "the reference is not a flat answer";
    }
}

}  // namespace
}  // namespace vm
