#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vision/person_model.h"

namespace vm::vision {
namespace {

// The converted graphs against a direct NumPy evaluation of the model's own operators
// (tools/person_model/reference.py) on a fixed picture: the same numbers within 1e-4.
TEST(PersonModel, ConvertedGraphsMatchTheDirectEvaluationOfTheirOperators) {
    struct Case {
        const char* name;
        PersonModel::Kind kind;
    };
    PersonModel model;
    for (const Case& c : {Case{"general", PersonModel::Kind::general},
                          Case{"landscape", PersonModel::Kind::landscape}}) {
        SCOPED_TRACE(c.name);
        std::ifstream in(std::string(VELLOMARK_PERSON_MODEL_DIR) + "/reference_" + c.name + ".bin",
                         std::ios::binary);
        ASSERT_TRUE(in);
        std::int32_t size[2] = {};
        in.read(reinterpret_cast<char*>(size), sizeof size);
        const int h = size[0], w = size[1];
        ASSERT_EQ(QSize(w, h), PersonModel::inputSize(c.kind));
        std::vector<float> picture(std::size_t(h) * w * 3), expected(std::size_t(h) * w);
        in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size() * 4));
        in.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size() * 4));
        ASSERT_TRUE(in);

        // The reference holds H × W × 3 (RGB per pixel); the graph takes three planes.
        std::vector<float> planes(picture.size());
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < h * w; ++i)
                planes[std::size_t(channel * h * w + i)] = picture[std::size_t(i) * 3 + channel];
        const auto out = model.evaluate(c.kind, planes);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->size(), expected.size());
        double worst = 0, spread = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            worst = std::max(worst, double(std::abs((*out)[i] - expected[i])));
            spread += std::abs(expected[i] - 0.5f);
        }
        EXPECT_LE(worst, 1e-4);
        EXPECT_GT(spread / double(expected.size()), 0.1) << "the reference is not a flat answer";
    }
}

TEST(PersonModel, WideFramesGoToTheLandscapeModel) {
    struct Case {
        int width, height;
        PersonModel::Kind kind;
    };
    using enum PersonModel::Kind;
    for (const Case& c : std::vector<Case>{{1280, 720, landscape},
                                           {960, 640, landscape},
                                           {959, 640, general},
                                           {640, 480, general},
                                           {720, 720, general},
                                           {480, 640, general}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(PersonModel::kindFor(c.width, c.height), c.kind);
    }
}

TEST(PersonModel, AnswersAtTheModelsSizeAndRefusesWhatItCannotRead) {
    PersonModel model;
    for (const QSize size : {QSize(1024, 576), QSize(640, 480), QSize(3, 1)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(0xff808080);
        const auto mask = model.segment(frame);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->size(),
                  PersonModel::inputSize(PersonModel::kindFor(size.width(), size.height())));
        EXPECT_EQ(mask->format(), QImage::Format_Grayscale8);
    }
    EXPECT_FALSE(model.segment(QImage()));
    EXPECT_FALSE(model.evaluate(PersonModel::Kind::general, std::vector<float>(5)));
}

}  // namespace
}  // namespace vm::vision
