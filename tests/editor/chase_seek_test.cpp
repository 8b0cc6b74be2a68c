#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editor/chase_seek.h"

namespace vm {
namespace {

// A player whose seeks land only when the test says so.
struct SlowPlayer {
    struct Seek {
        double time;
        double tolerance;
        std::function<void()> landed;
    };
    std::vector<Seek> outstanding;
    std::vector<double> sought;

    ChaseSeek::Actuator actuator() {
        return [this](double time, double tolerance, std::function<void()> landed) {
            outstanding.push_back({time, tolerance, std::move(landed)});
            sought.push_back(time);
        };
    }
    void land() {
        Seek seek = std::move(outstanding.front());
        outstanding.erase(outstanding.begin());
        seek.landed();
    }
};

TEST(ChaseSeekTest, AScrubKeepsOneSeekInFlightAndEndsAtTheNewestTarget) {
    SlowPlayer player;
    ChaseSeek chase(player.actuator());
    for (int i = 1; i <= 20; ++i) {
        chase.request(i * 0.1, 1.0 / 30);
        ASSERT_LE(player.outstanding.size(), 1u);
    }
    EXPECT_EQ(player.sought, (std::vector<double>{0.1}));
    player.land();  // lands at 0.1; the newest target 2.0 follows
    ASSERT_EQ(player.outstanding.size(), 1u);
    EXPECT_DOUBLE_EQ(player.outstanding.front().time, 2.0);
    chase.request(2.5, 0);
    player.land();
    ASSERT_EQ(player.outstanding.size(), 1u);
    EXPECT_DOUBLE_EQ(player.outstanding.front().time, 2.5);
    EXPECT_EQ(player.outstanding.front().tolerance, 0);
    player.land();
    EXPECT_TRUE(player.outstanding.empty());
    EXPECT_FALSE(chase.inProgress());
    EXPECT_EQ(player.sought, (std::vector<double>{0.1, 2.0, 2.5}));
}

TEST(ChaseSeekTest, ASeekToTheSameTargetAfterLandingSeeksAgain) {
    SlowPlayer player;
    ChaseSeek chase(player.actuator());
    chase.request(1, 0);
    player.land();
    chase.request(1, 0);
    EXPECT_EQ(player.sought, (std::vector<double>{1, 1}));
}

}  // namespace
}  // namespace vm
