#include "image/gif_lzw.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vm::image {

namespace {

// The largest code a GIF holds (12 bits). Like giflib, the table is started again when
// the next code to assign would be this one.
constexpr unsigned kLastCode = 4095;
constexpr std::uint16_t kNoCode = 0xFFFF;
// The hash of the string table: twice as many slots as codes, so a search is short.
constexpr unsigned kHashBits = 13;
constexpr std::uint32_t kHashSize = 1u << kHashBits;
// No string is code 4095 and index 255 followed by code 4095: that code is never made.
constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
// How many of a code's children the lossy search compares, newest first: a code of one
// pixel can have a child for every colour, and the few last made are the likeliest to
// match the picture around.
constexpr int kSearchLimit = 48;
// Brightness as 2 red + 5 green + 1 blue: eight times the level, in whole numbers.
constexpr int kLumaWeights = 8;

// Packs codes least significant bit first into sub-blocks of up to 255 bytes.
class CodeWriter {
  public:
    explicit CodeWriter(std::vector<unsigned char>& out) : out_(out) {}

    void put(unsigned code, unsigned bits) {
        pending_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            byte(static_cast<unsigned char>(pending_));
            pending_ >>= 8;
            count_ -= 8;
        }
    }

    // Writes the last bits, the last sub-block and the empty one that ends the data.
    void finish() {
        if (count_ > 0) {
            byte(static_cast<unsigned char>(pending_));
        }
        flush();
        out_.push_back(0);
    }

  private:
    void byte(unsigned char value) {
        block_[length_++] = value;
        if (length_ == 255) {
            flush();
        }
    }
    void flush() {
        if (length_ > 0) {
            out_.push_back(static_cast<unsigned char>(length_));
            out_.insert(out_.end(), block_, block_ + length_);
            length_ = 0;
        }
    }

    std::vector<unsigned char>& out_;
    std::uint64_t pending_ = 0;
    unsigned count_ = 0;
    unsigned char block_[255] = {};
    unsigned length_ = 0;
};

}  // namespace

void appendGifPixels(std::vector<unsigned char>& out, std::span<const unsigned char> indices,
                     std::span<const std::array<unsigned char, 3>> colours, int transparent,
                     int loss, std::span<const unsigned char> limits,
                     std::span<unsigned char> written) {
    unsigned depth = 1;
    while ((1u << depth) < colours.size()) {
        ++depth;
    }
    const unsigned minimumCodeSize = std::max(2u, depth);
    out.push_back(static_cast<unsigned char>(minimumCodeSize));
    const unsigned clear = 1u << minimumCodeSize;
    const unsigned end = clear + 1;
    const unsigned mask = clear - 1;
    CodeWriter writer(out);
    unsigned codeSize = minimumCodeSize + 1;
    unsigned next = end + 1;
    writer.put(clear, codeSize);
    if (indices.empty()) {
        writer.put(end, codeSize);
        writer.finish();
        return;
    }

    // The string table: each code past `end` is a shorter code's string and one more index
    // (its `suffix`). Finding the code of a string and one index goes through a small
    // open-addressed hash (32 KB, like the table itself it stays in the cache), emptied when the
    // table starts again. The lists of children (newest first) are for the lossy search.
    const size_t codes = std::min<size_t>(kLastCode + 1, end + 1 + indices.size());
    std::vector<std::uint32_t> hash(kHashSize, kEmpty);
    std::vector<unsigned char> suffix(codes, 0);
    std::vector<std::uint16_t> firstChild;
    std::vector<std::uint16_t> nextSibling;
    // How far apart two indices' colours are: the most levels in any channel; 255 where
    // either is the transparent index, which nothing stands in for.
    std::vector<unsigned char> apart;
    std::vector<int> luma;
    const bool lossy = loss > 0;
    if (lossy) {
        luma.assign(clear, 0);
        firstChild.assign(codes, kNoCode);
        nextSibling.assign(codes, kNoCode);
        apart.assign(static_cast<size_t>(clear) * clear, 255);
        const unsigned known = std::min<unsigned>(static_cast<unsigned>(colours.size()), clear);
        for (unsigned a = 0; a < known; ++a) {
            luma[a] = 2 * colours[a][0] + 5 * colours[a][1] + colours[a][2];
            for (unsigned b = 0; b < known; ++b) {
                if (static_cast<int>(a) == transparent || static_cast<int>(b) == transparent) {
                    continue;
                }
                int far = 0;
                for (int c = 0; c < 3; ++c) {
                    far = std::max(far, std::abs(colours[a][c] - colours[b][c]));
                }
                apart[a * clear + b] = static_cast<unsigned char>(far);
            }
        }
    }

    auto emit = [&](unsigned code) {
        writer.put(code, codeSize);
        if (next >= (1u << codeSize) && codeSize < 12) {
            ++codeSize;
        }
    };
    const bool reporting = !written.empty();
    unsigned current = indices[0] & mask;
    if (reporting) {
        written[0] = static_cast<unsigned char>(current);
    }
    // How much brighter (in eighths of a level) the pixels of the code being built came out
    // than given.
    int lumaDrift = 0;
    for (size_t i = 1; i < indices.size(); ++i) {
        const unsigned index = indices[i] & mask;
        const std::uint32_t key = current << 8 | index;
        std::uint32_t slot = (key * 0x9E3779B1u) >> (32 - kHashBits);
        while (hash[slot] != kEmpty && hash[slot] >> 12 != key) {
            slot = (slot + 1) & (kHashSize - 1);
        }
        if (hash[slot] != kEmpty) {
            current = hash[slot] & 0xFFF;
            if (reporting) {
                written[i] = static_cast<unsigned char>(index);
            }
            continue;
        }
        // Below 255, so that no colour ever stands in for the transparent index.
        const int allowed =
            std::min({loss, 254, limits.empty() ? 255 : static_cast<int>(limits[i])});
        if (lossy && static_cast<int>(index) != transparent && allowed > 0) {
            // The child nearest in brightness drift among those within this pixel's limit in
            // every channel; the drift of a code's pixels together stays within it as well,
            // so a long string cannot shift an area's shade and show as a streak.
            unsigned best = kNoCode;
            int nearest = kLumaWeights * allowed + 1;
            int bestDrift = 0;
            int looked = 0;
            for (unsigned c = firstChild[current]; c != kNoCode && looked < kSearchLimit;
                 c = nextSibling[c], ++looked) {
                if (apart[suffix[c] * clear + index] > allowed) {
                    continue;
                }
                const int drift = lumaDrift + luma[suffix[c]] - luma[index];
                if (std::abs(drift) < nearest) {
                    nearest = std::abs(drift);
                    best = c;
                    bestDrift = drift;
                }
            }
            if (best != kNoCode) {
                current = best;
                lumaDrift = bestDrift;
                if (reporting) {
                    written[i] = suffix[best];
                }
                continue;
            }
        }
        emit(current);
        lumaDrift = 0;
        if (next >= kLastCode) {
            writer.put(clear, codeSize);
            codeSize = minimumCodeSize + 1;
            next = end + 1;
            std::fill(hash.begin(), hash.end(), kEmpty);
            if (lossy) {
                std::fill(firstChild.begin(), firstChild.begin() + clear, kNoCode);
            }
        } else {
            hash[slot] = key << 12 | next;
            suffix[next] = static_cast<unsigned char>(index);
            if (lossy) {
                firstChild[next] = kNoCode;
                nextSibling[next] = firstChild[current];
                firstChild[current] = static_cast<std::uint16_t>(next);
            }
            ++next;
        }
        current = index;
        if (reporting) {
            written[i] = static_cast<unsigned char>(index);
        }
    }
    emit(current);
    writer.put(end, codeSize);
    writer.finish();
}

}  // namespace vm::image
