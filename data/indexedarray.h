// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>

namespace starspan {

/// A fixed-size array indexed from Low to High inclusive, so that the state
/// tables read naturally: States[1] is the first state, States[50] the last.
/// Every access is range-checked; an index outside Low..High is a programming
/// error and aborts rather than reading someone else's memory.
template<typename T, int Low, int High> class IndexedArray
{
    static_assert(High >= Low);

public:
    static constexpr int low = Low;
    static constexpr int high = High;
    static constexpr std::size_t count = static_cast<std::size_t>(High - Low + 1);

    constexpr IndexedArray() = default;
    constexpr IndexedArray(std::initializer_list<T> values)
    {
        if (values.size() != count)
            std::abort();
        std::size_t k = 0;
        for (const T &v : values)
            m_items[k++] = v;
    }

    [[nodiscard]] constexpr T &operator[](int i) { return m_items[offset(i)]; }
    [[nodiscard]] constexpr const T &operator[](int i) const { return m_items[offset(i)]; }

    [[nodiscard]] constexpr auto begin() { return m_items.begin(); }
    [[nodiscard]] constexpr auto end() { return m_items.end(); }
    [[nodiscard]] constexpr auto begin() const { return m_items.begin(); }
    [[nodiscard]] constexpr auto end() const { return m_items.end(); }

    constexpr void fill(const T &value) { m_items.fill(value); }

    friend constexpr bool operator==(const IndexedArray &, const IndexedArray &) = default;

private:
    static constexpr std::size_t offset(int i)
    {
        if (i < Low || i > High) [[unlikely]]
            std::abort();
        return static_cast<std::size_t>(i - Low);
    }

    std::array<T, count> m_items {};
};

} // namespace starspan
