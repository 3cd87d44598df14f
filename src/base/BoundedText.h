#pragma once
// A text of at most N CP437 bytes, stored in place: it never allocates.
// Assigning or appending past the capacity keeps the first N characters,
// as the door's fixed-width strings always did.
#include <cstddef>
#include <cstring>
#include <string_view>

template <std::size_t N>
class BoundedText {
 public:
  static constexpr std::size_t kCapacity = N;

  constexpr BoundedText() = default;
  BoundedText(std::string_view text) { Assign(text); }  // NOLINT: texts convert freely
  BoundedText(const char* text) {
    Assign(text ? std::string_view(text) : std::string_view());
  }  // NOLINT
  template <std::size_t M>
  BoundedText(const BoundedText<M>& other) {
    Assign(other.View());
  }  // NOLINT

  BoundedText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  BoundedText& operator=(const char* text) {
    Assign(text ? std::string_view(text) : std::string_view());
    return *this;
  }
  template <std::size_t M>
  BoundedText& operator=(const BoundedText<M>& other) {
    Assign(other.View());
    return *this;
  }

  // An empty view may hold no pointer at all, which memmove must not get.
  void Assign(std::string_view text) {
    length_ = text.size() < N ? text.size() : N;
    if (length_ > 0) std::memmove(data_, text.data(), length_);
  }
  BoundedText& operator+=(std::string_view text) {
    std::size_t room = N - length_;
    std::size_t take = text.size() < room ? text.size() : room;
    if (take > 0) std::memmove(data_ + length_, text.data(), take);
    length_ += take;
    return *this;
  }
  BoundedText& operator+=(char c) {
    if (length_ < N) data_[length_++] = c;
    return *this;
  }
  void Clear() { length_ = 0; }
  void Resize(std::size_t n, char fill = ' ') {
    if (n > N) n = N;
    for (std::size_t i = length_; i < n; ++i) data_[i] = fill;
    length_ = n;
  }

  std::string_view View() const { return {data_, length_}; }
  operator std::string_view() const { return View(); }  // NOLINT
  const char* Data() const { return data_; }
  char* Data() { return data_; }
  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  char operator[](std::size_t i) const { return data_[i]; }
  char& operator[](std::size_t i) { return data_[i]; }

  friend bool operator==(const BoundedText& a, std::string_view b) { return a.View() == b; }

 private:
  char data_[N > 0 ? N : 1] = {};
  std::size_t length_ = 0;
};

// The door's general-purpose string, the length of a classic short string.
using Text255 = BoundedText<255>;
