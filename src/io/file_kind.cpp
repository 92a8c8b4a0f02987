#include "vesk2/io/file_kind.h"

#include "vesk2/common/messages.h"
#include "vesk2/common/text_bytes.h"

namespace vesk2 {
namespace {

struct Signature {
  const char* magic;
  std::size_t size;
  const char* kind;
};

const Signature kSignatures[] = {
    {"PK\x03\x04", 4, "a zip archive"},
    {"\x89PNG", 4, "a PNG image"},
    {"BZh", 3, "bzip2 data"},
    {"\xfd"
     "7zXZ",
     5, "xz data"},
    {"\x28\xb5\x2f\xfd", 4, "zstd data"},
    {"%PDF", 4, "a PDF document"},
};

}  // namespace

bool starts_like_gzip(const char* data, std::size_t n) {
  return n >= 2 && static_cast<unsigned char>(data[0]) == 0x1f && static_cast<unsigned char>(data[1]) == 0x8b;
}

std::optional<std::string> binary_file_message(std::string_view head, const std::string& path) {
  for (const Signature& signature : kSignatures) {
    if (head.compare(0, signature.size, signature.magic, signature.size) == 0) {
      return message::looks_like(path, signature.kind);
    }
  }
  for (const char c : head) {
    if (is_binary_byte(static_cast<unsigned char>(c))) return message::looks_binary(path);
  }
  return std::nullopt;
}

std::string not_fasta_message(const std::string& head, const std::string& path) {
  return binary_file_message(head, path).value_or(message::not_fasta());
}

}  // namespace vesk2
