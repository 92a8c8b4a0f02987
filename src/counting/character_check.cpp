#include "vesk2/counting/character_check.h"

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_bytes.h"

namespace vesk2 {

void check_characters(const std::vector<RecordBytes>& records, const std::string& path) {
  std::bitset<256> all;
  for (const RecordBytes& record : records) {
    if (record.bytes['\r']) throw InputError(message::carriage_return_in_sequence(path, *record.name));
    for (unsigned c = 0; c < 256; ++c) {
      if (record.bytes[c] && is_binary_byte(static_cast<unsigned char>(c))) {
        throw InputError(message::binary_byte_in_sequence(path, *record.name, c));
      }
    }
    all |= record.bytes;
  }
  if (all.count() > kMaxCharacters) throw InputError(message::too_many_characters(path, all.count(), kMaxCharacters));
}

}  // namespace vesk2
