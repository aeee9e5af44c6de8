// STOMP codec throughput on a typical MESSAGE frame (a high-score list of ~600 bytes) and on a
// SUBSCRIBE frame. The baseline is copying the frame's text, measured in the same run: compare
// bytes_per_second of Serialize and Deserialize against BM_CopyFrameText.
#include "game/net/stomp_message.h"
#include "game/net/stomp_message_serializer.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace {

game::StompMessage MessageFrame() {
  std::string body = "[";
  for (int i = 0; i < 10; ++i) {
    // The doubled braces are fmt's escape for literal ones, and the first placeholder puts a comma
    // before each entry but the first, which keeps the array valid JSON. The entries run from
    // {"id":0,"name":"Player 0","playerKill":40} to id 9 with playerKill 31.
    body += fmt::format(R"({}{{"id":{},"name":"Player {}","playerKill":{}}})", i ? "," : "", i, i,
                        40 - i);
  }
  body += "]";
  game::StompMessage m("MESSAGE", body);
  m.Set("destination", "/topic/scores");
  m.Set("message-id", "42");
  m.Set("subscription", "sub-scores");
  m.Set("content-type", "application/json");
  return m;
}

game::StompMessage SubscribeFrame() {
  game::StompMessage m("SUBSCRIBE");
  m.Set("id", "sub-0");
  m.Set("destination", "/topic");
  return m;
}

void BM_CopyFrameText(benchmark::State& state) {
  // The frame is built and serialized once, before the loop, so the timed part is a plain string
  // copy of the same text that BM_DeserializeMessage parses.
  const std::string text = game::StompMessageSerializer().Serialize(MessageFrame());
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_SerializeMessage(benchmark::State& state) {
  const game::StompMessageSerializer s;
  const game::StompMessage m = MessageFrame();
  // One call outside the loop gets the length of the serialized text, so the byte rate counts
  // output bytes, as the copy's rate does.
  const auto size = static_cast<int64_t>(s.Serialize(m).size());
  for (auto _ : state) {
    std::string text = s.Serialize(m);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_DeserializeMessage(benchmark::State& state) {
  const game::StompMessageSerializer s;
  const std::string text = s.Serialize(MessageFrame());
  for (auto _ : state) {
    // The parsed message lives for one pass, so the time includes destroying it as well as
    // building it.
    game::StompMessage m = s.Deserialize(text);
    benchmark::DoNotOptimize(m.Body.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_SerializeSubscribe(benchmark::State& state) {
  const game::StompMessageSerializer s;
  const game::StompMessage m = SubscribeFrame();
  for (auto _ : state) {
    std::string text = s.Serialize(m);
    benchmark::DoNotOptimize(text.data());
  }
  // Counts frames instead of bytes, so the report shows frames per second and has no copy baseline
  // to be set against.
  state.SetItemsProcessed(state.iterations());
}

void BM_DeserializeSubscribe(benchmark::State& state) {
  const game::StompMessageSerializer s;
  const std::string text = s.Serialize(SubscribeFrame());
  for (auto _ : state) {
    game::StompMessage m = s.Deserialize(text);
    benchmark::DoNotOptimize(m.Command.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CopyFrameText);
BENCHMARK(BM_SerializeMessage);
BENCHMARK(BM_DeserializeMessage);
BENCHMARK(BM_SerializeSubscribe);
BENCHMARK(BM_DeserializeSubscribe);

}  // namespace

BENCHMARK_MAIN();
