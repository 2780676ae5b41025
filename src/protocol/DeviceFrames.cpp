/*
 * Builds and parses the device-socket frames: the encoders write a header of 32-bit little-endian
 * fields through AppendU32 and then the payload, and the decoders read those fields back from a
 * header of fixed size.
 */
#include "protocol/DeviceFrames.h"

std::vector<std::uint8_t> EncodeRequest(std::uint32_t code, std::span<const std::uint8_t> input,
                                        std::uint32_t outputLength)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(kRequestHeaderSize + input.size());
    AppendU32(frame, code);
    // The stored length is the input's size cut to 32 bits, so it describes the input truly only
    // while the input stays below 4 GiB.
    AppendU32(frame, static_cast<std::uint32_t>(input.size()));
    AppendU32(frame, outputLength);
    frame.insert(frame.end(), input.begin(), input.end());
    return frame;
}

std::vector<std::uint8_t> EncodeAnswer(std::uint32_t result, std::span<const std::uint8_t> output)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(kAnswerHeaderSize + output.size());
    AppendU32(frame, result);
    AppendU32(frame, static_cast<std::uint32_t>(output.size()));
    frame.insert(frame.end(), output.begin(), output.end());
    return frame;
}

RequestHeader DecodeRequestHeader(std::span<const std::uint8_t, kRequestHeaderSize> bytes)
{
    // Fields sit at offsets 0, 4 and 8 in code, input length, output length order; the fixed
    // extent means only exactly 12 bytes can be passed.
    return {ReadU32(bytes.data()), ReadU32(bytes.data() + 4), ReadU32(bytes.data() + 8)};
}

AnswerHeader DecodeAnswerHeader(std::span<const std::uint8_t, kAnswerHeaderSize> bytes)
{
    return {ReadU32(bytes.data()), ReadU32(bytes.data() + 4)};
}
