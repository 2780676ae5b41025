#pragma once

#include "protocol/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The frames spoken on the device socket. Integers are little-endian.
//   request: u32 code | u32 in_len | u32 out_len | in_len bytes of input
//   answer:  u32 result (nonzero = success) | u32 n | n bytes of output

constexpr std::size_t kRequestHeaderSize = 12;
constexpr std::size_t kAnswerHeaderSize = 8;
// The longest record is 293 bytes; anything beyond this is refused.
constexpr std::uint32_t kMaxRequestInput = 4096;
constexpr std::uint32_t kMaxAnswerOutput = 4096;

struct RequestHeader {
    std::uint32_t code = 0;
    std::uint32_t inputLength = 0;
    std::uint32_t outputLength = 0;
};

struct AnswerHeader {
    std::uint32_t result = 0;
    std::uint32_t outputLength = 0;
};

std::vector<std::uint8_t> EncodeRequest(std::uint32_t code, std::span<const std::uint8_t> input,
                                        std::uint32_t outputLength);
std::vector<std::uint8_t> EncodeAnswer(std::uint32_t result, std::span<const std::uint8_t> output);

RequestHeader DecodeRequestHeader(std::span<const std::uint8_t, kRequestHeaderSize> bytes);
AnswerHeader DecodeAnswerHeader(std::span<const std::uint8_t, kAnswerHeaderSize> bytes);
