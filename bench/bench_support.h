#pragma once

// Helpers of the timing programs that set our code beside the ffmpeg command-line tool.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fixtures/test_movie.h"
#include "timeline/clip_composition_builder.h"

namespace vm::bench {

// Wall-clock seconds `work` took. A step that returns false ends the program with a
// message, since a figure for a failed step would mislead.
double secondsOf(const std::function<bool()>& work);

// Runs `ffmpeg -nostdin -hide_banner -y <arguments>` and returns what it printed on
// standard output and error; nullopt when it could not start or exited with a failure.
std::optional<std::string> runFfmpeg(const std::string& arguments);

// Writes an input movie with our own writer, saying what it writes; ends the program
// when it cannot.
void writeInput(const std::filesystem::path& path, const testing::TestMovieSpec& spec);

// The composition the editor builds over a whole screen movie of `duration` seconds (one
// kept range, no edits); ends the program when it cannot be built.
ClipCompositionBuilder::Built buildWhole(const std::filesystem::path& movie, double duration);

}  // namespace vm::bench
