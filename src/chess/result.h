#pragma once

#include <utility>
#include <variant>

namespace qv {

// An expected failure as a value, until std::expected (C++23) is available.
// E is an `enum class` per area; callers map codes to language-table keys.
template <typename T, typename E> class Result {
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    static Result failure(E error) { return Result(std::in_place_index<1>, error); }

    explicit operator bool() const { return m_data.index() == 0; }
    bool hasValue() const { return m_data.index() == 0; }

    T& value() & { return std::get<0>(m_data); }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E error() const { return std::get<1>(m_data); }

private:
    template <std::size_t I, typename A>
    Result(std::in_place_index_t<I> tag, A&& a) : m_data(tag, std::forward<A>(a))
    {}
    std::variant<T, E> m_data;
};

} // namespace qv
