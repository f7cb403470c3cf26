#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qm::genlogs {

// splitmix64: turns any seed into well-mixed state words.
inline std::uint64_t splitmix64(std::uint64_t& x) noexcept
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// xoshiro256**, with every derived value computed here in plain integer arithmetic: the
// standard library's distributions differ between implementations, and the sample logs must
// be the same everywhere for the same seed.
class Rng {
public:
    explicit Rng(std::uint64_t seed) noexcept
    {
        for (auto& s : s_)
            s = splitmix64(seed);
    }

    std::uint64_t next() noexcept
    {
        const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // 0 <= result < n (n > 0), by multiply-shift.
    std::size_t below(std::size_t n) noexcept
    {
        return static_cast<std::size_t>(((next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
    }
    int range(int lo, int hi) noexcept  // inclusive
    {
        return lo + static_cast<int>(below(static_cast<std::size_t>(hi - lo + 1)));
    }
    double unit() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) noexcept { return unit() < p; }

    template <class T>
    const T& pick(std::span<const T> items) noexcept
    {
        return items[below(items.size())];
    }

    // `count` distinct marks among n slots.
    std::vector<char> marks(std::size_t n, std::size_t count)
    {
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = i;
        std::vector<char> out(n, 0);
        for (std::size_t i = 0; i < count && i < n; ++i) {
            std::swap(order[i], order[i + below(n - i)]);
            out[order[i]] = 1;
        }
        return out;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) noexcept
    {
        return (x << k) | (x >> (64 - k));
    }
    std::uint64_t s_[4];
};

}  // namespace qm::genlogs
