// The pages under real amounts of work, in the real WebKitGTK window under Xvfb,
// driven through the test mode:
// - the longest gap between frames while the task page (1,000 tasks) and the
//   knowledge base (1,000 documents) scroll top to bottom, against 10 entries;
// - 1,000 "task-progress" events with 1,000 tasks listed: time until the last one
//   shows, and the longest frame gap meanwhile;
// - 2,000 "video-process-progress" events with 50 local videos listed, against the
//   empty page: time until all were delivered and a frame painted;
// - 50 local files from the open dialog: time until all names show, and until all
//   details are read, against ffprobe over the same files, one process per core.
// Snapshots of the real window (1,000 tasks waiting and running, 1,000 documents,
// 50 local videos) go to
// <build>/bench-pages/ for a person to look at.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_session.hpp"
#include "support/media_clips.hpp"
#include "support/page_actions.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/system/process.hpp"

namespace {

namespace fs = std::filesystem;
using pelmora::Json;
using namespace pelmora::testing;

constexpr int kMany = 1000;
constexpr int kFew = 10;
constexpr int kVideos = 50;
constexpr int kVideoEvents = 2000;

// Measuring helpers put into the page: a scroll of the main panel one step per frame,
// and a watch that notes when each condition first holds (after that frame painted)
// and the longest frame gap until all hold.
constexpr const char* kProbes = R"JS(
  const nextFrame = () => new Promise((r) => requestAnimationFrame(r));
  const afterPaint = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  window.__bench = {
    async scrollGap(frames) {
      const view = document.querySelector("main .overflow-auto");
      const range = view.scrollHeight - view.clientHeight;
      view.scrollTo({ top: 0, behavior: "instant" });
      await nextFrame();
      let last = await nextFrame();
      let maxGap = 0;
      for (let step = 1; step <= frames; step++) {
        view.scrollTo({ top: (range * step) / frames, behavior: "instant" });
        const now = await nextFrame();
        maxGap = Math.max(maxGap, now - last);
        last = now;
      }
      view.scrollTo({ top: 0, behavior: "instant" });
      return { maxGap, range };
    },
    arm(conditions) {
      const tests = conditions.map((c) => new Function(`return (${c});`));
      const start = performance.now();
      const times = tests.map(() => null);
      let last = start;
      let maxGap = 0;
      let finished = false;
      const tick = (now) => {
        maxGap = Math.max(maxGap, now - last);
        last = now;
        if (!finished) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      window.__bench.result = new Promise((resolve) => {
        const check = async () => {
          const fresh = tests.map((t, i) => times[i] === null && t());
          if (fresh.some(Boolean)) {
            await afterPaint();
            fresh.forEach((f, i) => { if (f) times[i] = performance.now() - start; });
          }
          if (times.every((t) => t !== null)) {
            finished = true;
            resolve({ times, maxGap });
          } else requestAnimationFrame(check);
        };
        check();
      });
      return true;
    },
  };
)JS";

struct Watch {
  std::vector<double> times;
  double max_gap = 0;
};

// Where the snapshots go.
std::string snapshot_path(const std::string& name) {
  const fs::path folder = fs::path(PELMORA_BUILD_DIR) / "bench-pages";
  fs::create_directories(folder);
  return (folder / (name + ".png")).string();
}

struct Session {
  TempHome home;
  VirtualDisplay display;
  SessionBus bus;
  std::unique_ptr<ShellProcess> app;

  Json eval(const std::string& body) { return app->eval(page_script(body)); }
  // Starts watching for the conditions (JS expressions) before an action.
  void arm(const std::vector<std::string>& conditions) {
    app->eval("return window.__bench.arm(" + Json(conditions).dump() + ");");
  }
  Watch result() {
    // Asked in rounds: one driver answer may take at most two minutes.
    Json r;
    for (int round = 0; round < 20 && r.is_null(); ++round)
      r = app->eval("return await Promise.race([window.__bench.result, new Promise((r) => setTimeout(() => r(null), 60000))]);");
    if (r.is_null()) throw std::runtime_error("the page never reached the awaited state");
    Watch w;
    for (const auto& t : r["times"]) w.times.push_back(t.get<double>());
    w.max_gap = r["maxGap"].get<double>();
    return w;
  }
  double scroll_gap() { return app->eval("return (await window.__bench.scrollGap(120)).maxGap;").get<double>(); }
  void show(const std::string& tab) { eval("await T.nav(" + Json(tab).dump() + ");"); }
  // After two frames: what a scroll or an event changed last has painted.
  void snapshot(const std::string& name) {
    app->eval("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
    app->request(Json{{"snapshot", snapshot_path(name)}});
  }
};
Session* session = nullptr;

struct Figures {
  double tasks_few_gap = 0, tasks_many_gap = 0;
  double kb_few_gap = 0, kb_many_gap = 0;
  double burst_ms = 0, burst_gap = 0;
  double videos_empty_ms = 0, videos_full_ms = 0;
  double names_ms = 0, details_ms = 0, ffprobe_ms = 0;
} figures;

std::string count_is(const std::string& selector, int n) {
  return "document.querySelector('" + selector + "')?.getAttribute('data-count') === '" + std::to_string(n) + "'";
}

void BM_TaskPageScroll(benchmark::State& state) {
  for (auto _ : state) {
    for (int total : {kFew, kMany}) {
      session->eval("const want = " + std::to_string(total) + R"JS(;
        const have = (await window.__PELMORA__.invoke("list_pending_tasks")).length;
        for (let i = have; i < want; i++)
          await window.__PELMORA__.invoke("add_transcription_task", { videoPath: `/v/片段${i}.mp4`, videoName: `片段${i}.mp4` });
      )JS");
      session->show("关于软件");
      session->show("任务队列");
      session->eval("await T.until(() => " + count_is("[data-list=tasks]", total) + ");");
      (total == kFew ? figures.tasks_few_gap : figures.tasks_many_gap) = session->scroll_gap();
    }
    session->snapshot("tasks-1000");
    state.SetIterationTime(figures.tasks_many_gap / 1000);
  }
}

void BM_TaskProgressBurst(benchmark::State& state) {
  for (auto _ : state) {
    Json ids = session->eval(R"JS(return (await window.__PELMORA__.invoke("list_pending_tasks")).map((t) => t.id);)JS");
    Json payloads = Json::array();
    // One event per task, the last for the first card shown, with a progress of its own.
    for (std::size_t i = ids.size(); i-- > 0;)
      payloads.push_back(Json{{"task_id", ids[i]}, {"progress", i == 0 ? 0.777 : 0.5}, {"status", "running"}});
    const std::string first = ids[0].get<std::string>();
    session->arm({"document.querySelector('[data-task-id=\"" + first + "\"]')?.textContent.includes('78%')"});
    session->app->request(Json{{"emit", "task-progress"}, {"payloads", payloads}});
    Watch w = session->result();
    figures.burst_ms = w.times[0];
    figures.burst_gap = w.max_gap;
    session->snapshot("tasks-1000-running");
    state.SetIterationTime(figures.burst_ms / 1000);
  }
}

void BM_KnowledgeBaseScroll(benchmark::State& state) {
  for (auto _ : state) {
    const fs::path docs = session->home.dir() / "docs";
    fs::create_directories(docs);
    for (int total : {kFew, kMany}) {
      for (int i = 0; i < total; ++i) {
        std::ofstream(docs / ("文档" + std::to_string(i) + ".txt"))
            << "第" << i << "篇文档。选题思路、脚本结构与复盘要点，开头三秒决定完播率。";
      }
      session->eval("const dir = " + Json(docs.string()).dump() + ", want = " + std::to_string(total) + R"JS(;
        await window.__PELMORA__.invoke("init_knowledge_base", { dbPath: "" });
        const have = (await window.__PELMORA__.invoke("list_documents", { category: null })).length;
        for (let i = have; i < want; i++)
          await window.__PELMORA__.invoke("add_document_to_kb", { filePath: `${dir}/文档${i}.txt`, category: ["通用", "脚本", "选题"][i % 3] });
      )JS");
      session->show("关于软件");
      session->show("知识库");
      session->eval("await T.until(() => " + count_is("[data-grid]", total) + " && !document.querySelector('[data-placeholder]'));");
      (total == kFew ? figures.kb_few_gap : figures.kb_many_gap) = session->scroll_gap();
    }
    session->snapshot("documents-1000");
    state.SetIterationTime(figures.kb_many_gap / 1000);
  }
}

// 50 copies of one short clip, made once.
const std::vector<std::string>& videos() {
  static const std::vector<std::string> made = [] {
    const fs::path dir = session->home.dir() / "videos";
    fs::create_directories(dir);
    make_test_clip(dir / "clip.mp4", 2.0);
    std::vector<std::string> paths;
    for (int i = 0; i < kVideos; ++i) {
      const fs::path path = dir / ("片段" + std::to_string(i) + ".mp4");
      fs::copy_file(dir / "clip.mp4", path, fs::copy_options::overwrite_existing);
      paths.push_back(path.string());
    }
    return paths;
  }();
  return made;
}

// Opens the local-video page's file dialog and answers it with `paths`.
// Clicks the drop zone and waits for the file dialog it opens; answers nothing yet.
Json open_file_dialog() {
  session->eval("document.querySelector('[data-drop-zone]').click();");
  Json dialogs;
  for (int i = 0; i < 500; ++i) {
    dialogs = session->app->request(Json{{"dialogs", true}});
    if (!dialogs.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return dialogs.at(0)["id"];
}

void answer_file_dialog(const Json& dialog, const std::vector<std::string>& paths) {
  session->app->request(Json{{"answer_dialog", dialog}, {"with", paths}});
}

void choose_files(const std::vector<std::string>& paths) { answer_file_dialog(open_file_dialog(), paths); }

// One ffprobe per file, as many at a time as there are cores: the yardstick of reading details.
double ffprobe_per_core_ms(const std::vector<std::string>& paths) {
  const unsigned lanes = std::max(1u, std::thread::hardware_concurrency());
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  std::atomic<std::size_t> next{0};
  for (unsigned l = 0; l < lanes; ++l)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < paths.size();)
        (void)pelmora::run_process(pelmora::ProcessSpec{
            "ffprobe", {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", paths[i]}, std::nullopt, {}});
    });
  for (auto& w : workers) w.join();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_FiftyLocalFiles(benchmark::State& state) {
  const auto& paths = videos();
  for (auto _ : state) {
    session->show("本地视频");
    // Timed from the dialog's answer: the click and the driver's polling are not the page's work.
    const Json dialog = open_file_dialog();
    session->arm({count_is("[data-list=videos]", kVideos) + " && !!document.querySelector('[data-video]')",
                  "[...document.querySelectorAll('main button')].some((b) => b.textContent.trim() === '开始提取 (" +
                      std::to_string(kVideos) + ")')"});
    answer_file_dialog(dialog, paths);
    Watch w = session->result();
    figures.names_ms = w.times[0];
    figures.details_ms = w.times[1];
    session->snapshot("videos-50");
    state.SetIterationTime(figures.details_ms / 1000);
  }
  figures.ffprobe_ms = ffprobe_per_core_ms(paths);
}

// 2,000 progress events for the listed videos (or for nobody, on the empty page):
// time until the page has received them all and painted the frame after.
double video_events_ms(bool listed) {
  Json ids = listed ? session->eval("return [...new Set(await (async () => {"
                                    "  const view = document.querySelector('main .overflow-auto'); const seen = [];"
                                    "  for (let top = 0; top <= view.scrollHeight; top += 200) {"
                                    "    view.scrollTo({ top, behavior: 'instant' }); await new Promise((r) => requestAnimationFrame(r));"
                                    "    document.querySelectorAll('[data-video]').forEach((n) => seen.push(n.getAttribute('data-video')));"
                                    "  } view.scrollTo({ top: 0, behavior: 'instant' }); return seen; })())];")
                    : Json::array({"nobody"});
  Json payloads = Json::array();
  for (int i = 0; i < kVideoEvents; ++i) {
    const int steps = kVideoEvents / kVideos;
    const int step = i / kVideos;
    payloads.push_back(Json{{"video_id", ids[static_cast<std::size_t>(i) % ids.size()]},
                            {"stage", step < steps / 4 ? "extracting_audio" : "transcribing"},
                            {"progress", static_cast<double>(step + 1) / steps},
                            {"message", nullptr}});
  }
  session->eval(R"JS(
    window.__seen = 0;
    window.__stopSeeing = await window.__PELMORA__.listen("video-process-progress", () => { window.__seen++; });
  )JS");
  session->arm({"window.__seen === " + std::to_string(kVideoEvents)});
  session->app->request(Json{{"emit", "video-process-progress"}, {"payloads", payloads}});
  Watch w = session->result();
  session->eval("await window.__stopSeeing();");
  return w.times[0];
}

void BM_LocalVideoProgress(benchmark::State& state) {
  for (auto _ : state) {
    session->show("本地视频");
    session->eval(R"JS(
      [...document.querySelectorAll("main button")].find((b) => b.textContent.trim() === "清空")?.click();
      await T.until(() => !document.querySelector("[data-list=videos]"));
    )JS");
    figures.videos_empty_ms = video_events_ms(false);
    choose_files(videos());
    session->arm({"[...document.querySelectorAll('main button')].some((b) => b.textContent.trim() === '开始提取 (" +
                  std::to_string(kVideos) + ")')"});
    session->result();
    figures.videos_full_ms = video_events_ms(true);
    state.SetIterationTime(figures.videos_full_ms / 1000);
  }
}

BENCHMARK(BM_TaskPageScroll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskProgressBurst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnowledgeBaseScroll)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftyLocalFiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalVideoProgress)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Session local;
  session = &local;
  local.app = std::make_unique<ShellProcess>(local.display.name(), local.bus.address());
  // A first start asks for the terms; the data layer must be up before the queue answers.
  local.eval(R"JS(
    await T.click("同意并继续");
    await T.until(() => !document.querySelector('[role="dialog"]'));
    for (let i = 0; i < 500; i++) {
      try { await window.__PELMORA__.invoke("get_settings"); break; } catch (e) { await T.sleep(20); }
    }
  )JS");
  local.app->eval(kProbes);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const Figures& f = figures;
  std::printf("task page scroll, longest frame gap: %d tasks %.0f ms, %d tasks %.0f ms, ratio %.2f (goals <= 100 ms, <= 1.5)\n",
              kMany, f.tasks_many_gap, kFew, f.tasks_few_gap, f.tasks_few_gap > 0 ? f.tasks_many_gap / f.tasks_few_gap : 0);
  std::printf("knowledge base scroll, longest frame gap: %d documents %.0f ms, %d documents %.0f ms, ratio %.2f (goals <= 100 ms, <= 1.5)\n",
              kMany, f.kb_many_gap, kFew, f.kb_few_gap, f.kb_few_gap > 0 ? f.kb_many_gap / f.kb_few_gap : 0);
  std::printf("%d task-progress events with %d tasks listed: shown after %.0f ms, longest frame gap %.0f ms (goals <= 1000, <= 150)\n",
              kMany, kMany, f.burst_ms, f.burst_gap);
  std::printf("%d progress events, update to paint: %d videos %.0f ms, empty page %.0f ms, ratio %.2f (goal <= 2)\n", kVideoEvents,
              kVideos, f.videos_full_ms, f.videos_empty_ms, f.videos_empty_ms > 0 ? f.videos_full_ms / f.videos_empty_ms : 0);
  std::printf("%d local files: names after %.0f ms (goal <= 500), details after %.0f ms, ffprobe per core %.0f ms, ratio %.2f (goal <= 2)\n",
              kVideos, f.names_ms, f.details_ms, f.ffprobe_ms, f.ffprobe_ms > 0 ? f.details_ms / f.ffprobe_ms : 0);
  return 0;
}
