// What every deflate writer of the picture core needs: bits packed first bit lowest, codes
// reversed to go out in that order, and the tables of the copies' lengths and distances.
#pragma once

#include <cstdint>
#include <vector>

namespace deflate_code {

// Deflate's bits, first bit lowest, gathered 64 at a time.
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // At most 32 bits: fewer than 32 wait in the buffer between calls.
    void Put(uint64_t bits, int count) {
        buffer_ |= bits << filled_;
        filled_ += count;
        if (filled_ >= 32) {
            uint8_t bytes[4] = {static_cast<uint8_t>(buffer_), static_cast<uint8_t>(buffer_ >> 8),
                                static_cast<uint8_t>(buffer_ >> 16),
                                static_cast<uint8_t>(buffer_ >> 24)};
            out_.insert(out_.end(), bytes, bytes + 4);
            buffer_ >>= 32;
            filled_ -= 32;
        }
    }
    // The bits waiting, the last byte filled out with zeros.
    void Flush() {
        while (filled_ > 0) {
            out_.push_back(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
            filled_ -= 8;
        }
        buffer_ = 0;
        filled_ = 0;
    }

  private:
    std::vector<uint8_t>& out_;
    uint64_t buffer_ = 0;
    int filled_ = 0;
};

// A code as the stream holds it: its bits, first bit lowest, and their number.
struct Code {
    uint32_t Bits = 0;
    int Count = 0;
};

// A Huffman code is defined first bit highest; the stream takes it first bit lowest.
constexpr uint32_t Reversed(uint32_t code, int count) {
    uint32_t reversed = 0;
    for (int k = 0; k < count; ++k)
        reversed |= ((code >> k) & 1) << (count - 1 - k);
    return reversed;
}

// Symbols 257 ... 285: the first length each stands for and its extra bits; likewise the
// distance symbols 0 ... 29.
inline constexpr int LengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr int LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr int DistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr int DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

} // namespace deflate_code
