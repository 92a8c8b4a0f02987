// The input is read twice: as a checkpoint's list, which must open or be
// refused with a message, never crash; and as the payload of its files,
// whose decoding must give back whole values and trees whose nodes all
// exist, or report the bytes as damaged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/packing.h"
#include "vesk2/common/input_error.h"
#include "vesk2/run/run_checkpoint.h"

namespace {

void open_as_list(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/fuzz_checkpoint_" + std::to_string(::getpid());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    vesk2::RunCheckpoint checkpoint(path, 0x1234);
    checkpoint.replay_scores([](const vesk2::ScoreRows&) {});
    checkpoint.replay_replicates(64, [](const vesk2::ReplicateResult&) {});
  } catch (const vesk2::InputError& error) {
    if (error.message().empty() || error.message().back() != '\n') std::abort();
  }
  std::remove(path.c_str());
}

void decode_as_payload(const std::uint8_t* data, std::size_t size) {
  try {
    vesk2::Unpacker scores(data, size);
    scores.get_all<vesk2::SplitValues>();
    scores.get_all<double>();
  } catch (const vesk2::Unpacker::Damaged&) {
  }
  try {
    vesk2::Unpacker replicate(data, size);
    const vesk2::Tree tree = replicate.get_tree();
    for (const vesk2::Tree::Node& node : tree.nodes) {
      for (const int child : node.children) {
        if (child <= 0 || static_cast<std::size_t>(child) >= tree.nodes.size()) std::abort();
      }
    }
    replicate.get<std::uint64_t>();
    replicate.get_all<std::uint64_t>();
  } catch (const vesk2::Unpacker::Damaged&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  open_as_list(data, size);
  decode_as_payload(data, size);
  return 0;
}
