#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "vesk2/tree/tree.h"

namespace vesk2 {

// Plain values and trees as bytes, in this machine's byte order: checkpoints
// and messages between ranks are read back by the same build on the same
// kind of machine.
class Packer {
 public:
  template <typename T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    bytes_.insert(bytes_.end(), bytes, bytes + sizeof value);
  }
  template <typename T>
  void put_all(const std::vector<T>& values) {
    put<std::uint64_t>(values.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    bytes_.insert(bytes_.end(), bytes, bytes + values.size() * sizeof(T));
  }
  void put_tree(const Tree& tree);

  std::vector<unsigned char>& bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// Reads what a Packer wrote; throws Damaged when the bytes run out or make no sense.
class Unpacker {
 public:
  struct Damaged : std::runtime_error {
    Damaged() : std::runtime_error("damaged or cut short") {}
  };

  Unpacker(const unsigned char* data, std::size_t size) : data_(data), left_(size) {}
  explicit Unpacker(const std::vector<unsigned char>& bytes) : Unpacker(bytes.data(), bytes.size()) {}
  explicit Unpacker(std::vector<unsigned char>&&) = delete;  // would outlive its bytes

  template <typename T>
  T get() {
    T value;
    copy_out(&value, sizeof value);
    return value;
  }
  template <typename T>
  std::vector<T> get_all() {
    const auto count = get<std::uint64_t>();
    if (count > left_ / sizeof(T)) throw Damaged();
    std::vector<T> values(static_cast<std::size_t>(count));
    copy_out(values.data(), values.size() * sizeof(T));
    return values;
  }
  Tree get_tree();
  bool at_end() const { return left_ == 0; }

 private:
  void copy_out(void* to, std::size_t n) {
    if (n > left_) throw Damaged();
    if (n > 0) std::memcpy(to, data_, n);
    data_ += n;
    left_ -= n;
  }

  const unsigned char* data_;
  std::size_t left_;
};

}  // namespace vesk2
