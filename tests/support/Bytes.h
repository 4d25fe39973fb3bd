#pragma once
// Byte runs as the tests write them down: text as bytes, runs joined or filled, the head
// of a frame buffer, and a buffer of marker bytes that shows any byte a builder touches.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace krv9::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The runs one after the other.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes Fill(std::size_t count, std::uint8_t value) {
    return Bytes(count, value);
}

// The first `n` bytes of a frame buffer.
template <std::size_t N> Bytes Head(const std::array<std::uint8_t, N>& frame, std::size_t n) {
    return Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n));
}

template <std::size_t N> Bytes All(const std::array<std::uint8_t, N>& frame) {
    return Bytes(frame.begin(), frame.end());
}

// Distinct neighbouring bytes everywhere (byte i holds i * 7 + 3), so that a byte a
// builder must, or must not, write shows in a comparison.
template <std::size_t N> std::array<std::uint8_t, N> Markers() {
    std::array<std::uint8_t, N> frame{};
    for (std::size_t i = 0; i < N; ++i)
        frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return frame;
}

} // namespace krv9::test
