// The model PC for the page: the screen a card shows (as `picexe show
// --screen` writes it), and a recording of a whole run with its fades and
// its wait at the model's own times, for playing back in real time.
#include <emscripten/emscripten.h>

#include <map>
#include <string>
#include <vector>

#include "control/viewer.h"
#include "platform/host/program_run.h"
#include "platform/host/session.h"
#include "tools/picexe/run_summary.h"
#include "web/src/card_options.h"
#include "web/src/web_result.h"

namespace {

using json = nlohmann::json;

bool parseRequest(const uint8_t* file, size_t size, const char* optionsText, RunRequest& request) {
    const json options = json::parse(optionsText, nullptr, false);
    if (options.is_discarded() || !options.is_object()) {
        setResultError("the card options are not JSON");
        return false;
    }
    std::string error;
    if (!requestFromOptions(options, request, &error)) {
        setResultError(error);
        return false;
    }
    request.file.assign(file, file + size);
    return true;
}

// The run the page asks for, from a clear result; false with the result's
// error set when the options are bad or the file does not load.
bool runForPage(const uint8_t* file, size_t size, const char* options, RunRequest& request, RunResult& result) {
    webResult().bytes.clear();
    if (!parseRequest(file, size, options, request)) return false;
    result = runPicture(request);
    if (!result.loaded) {
        setResultError(result.loadError);
        return false;
    }
    return true;
}

// The summary `picexe show --json` writes, marked as a run that worked.
json pageSummary(const RunResult& result) {
    json summary = runSummary(result);
    summary["ok"] = true;
    return summary;
}

json screenPlace(const ScreenImage& screen, size_t offset) {
    return {{"width", screen.width}, {"height", screen.height}, {"aspectX", screen.aspectX},
            {"aspectY", screen.aspectY}, {"mode", screen.mode},   {"offset", offset}};
}

// ---- Recording a run ---------------------------------------------------------

double millisecondsAt(uint64_t cycles) { return double(cycles) * 1000.0 / double(TIMER_HZ); }

// The frames of a run. Every frame but the first is, where it can be, a
// colour table over the first displayed screen: during the fades only the
// DAC changes, so each colour of that screen turns into one colour of the
// frame. A frame where that does not hold (another size, a colour that
// splits) is kept whole.
class Recording {
public:
    Recording(const ScreenImage& shown, size_t budgetBytes) : budget_(budgetBytes) {
        width_ = shown.width;
        height_ = shown.height;
        std::map<uint32_t, uint8_t> index;
        indices_.reserve(shown.pixels.size());
        for (uint32_t pixel : shown.pixels) {
            auto found = index.find(pixel);
            if (found == index.end()) {
                if (index.size() == 256) {
                    colours_.clear();
                    indices_.clear();
                    break;
                }
                found = index.emplace(pixel, uint8_t(colours_.size())).first;
                colours_.push_back(pixel);
            }
            indices_.push_back(found->second);
        }
        const bool usable = !colours_.empty();
        base_ = {{"width", width_}, {"height", height_}, {"aspectX", shown.aspectX}, {"aspectY", shown.aspectY},
                 {"colours", usable ? colours_.size() : 0}};
        if (usable) {
            base_["coloursOffset"] = appendResultBytes(colours_.data(), colours_.size() * 4);
            base_["indicesOffset"] = appendResultBytes(indices_.data(), indices_.size());
        }
    }

    // Keeps the frame at `ms` unless one was kept less than `spacing` ms
    // before; `force` keeps it in any case.
    void offer(double ms, VideoCard& card, const char* event, bool force, double spacing) {
        if (!force && !frames_.empty() && ms - lastMs_ < spacing) return;
        add(ms, card.screen(), event);
    }

    void add(double ms, const ScreenImage& screen, const char* event) {
        lastMs_ = ms;
        json frame = {{"ms", ms}, {"event", event}};
        if (!screen.graphics) {
            frame["kind"] = "text";
        } else if (const std::vector<uint32_t>* table = tableFor(screen)) {
            frame["kind"] = "table";
            frame["offset"] = appendResultBytes(table->data(), table->size() * 4);
        } else if (used_ + screen.pixels.size() * 4 <= budget_) {
            used_ += screen.pixels.size() * 4;
            frame["kind"] = "whole";
            frame.update(screenPlace(screen, appendRgbaPixels(screen.pixels)));
        } else {
            return;  // beyond the budget: the frame before stays on the screen a little longer
        }
        frames_.push_back(frame);
    }

    json description() const { return {{"base", base_}, {"frames", frames_}}; }

private:
    const std::vector<uint32_t>* tableFor(const ScreenImage& screen) {
        if (colours_.empty() || screen.width != width_ || screen.height != height_) return nullptr;
        table_.assign(colours_.size(), 0);
        std::vector<bool> set(colours_.size(), false);
        for (size_t i = 0; i < indices_.size(); ++i) {
            const uint8_t k = indices_[i];
            if (!set[k]) {
                set[k] = true;
                table_[k] = screen.pixels[i];
            } else if (table_[k] != screen.pixels[i]) {
                return nullptr;
            }
        }
        return &table_;
    }

    size_t budget_;
    size_t used_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> colours_;
    std::vector<uint8_t> indices_;
    std::vector<uint32_t> table_;
    json base_;
    json frames_ = json::array();
    double lastMs_ = 0;
};

void enterViewer() { runViewer(); }

}  // namespace

extern "C" {

// The run as `picexe show` makes it; the screen as the wait ended, in RGBA.
EMSCRIPTEN_KEEPALIVE int web_show(const uint8_t* file, size_t size, const char* options) {
    RunRequest request;
    RunResult result;
    if (!runForPage(file, size, options, request, result)) return 1;
    json summary = pageSummary(result);
    if (result.displayed && result.displayScreen.graphics) {
        summary["screen"] = screenPlace(result.displayScreen, appendRgbaPixels(result.displayScreen.pixels));
    }
    setResultJson(summary);
    return 0;
}

// The run again with its frames at their times: the screen when the
// picture is drawn, after DAC uploads (at most one frame every `spacingMs`
// of model time), when the wait starts and ends, and at the exit.
// `budgetBytes` bounds the frames that must be kept whole.
EMSCRIPTEN_KEEPALIVE int web_play(const uint8_t* file, size_t size, const char* options, double spacingMs,
                                  double budgetBytes) {
    RunRequest request;
    RunResult plain;
    if (!runForPage(file, size, options, request, plain)) return 1;
    json summary = pageSummary(plain);
    if (!plain.displayed || !plain.displayScreen.graphics) {
        summary["frames"] = json::array();
        setResultJson(summary);
        return 0;
    }

    Recording recording(plain.displayScreen, size_t(budgetBytes));
    ModelSession session(request.card);
    std::string error;
    session.load(request.file, request.commandTail, &error);
    Machine& machine = session.machine();
    for (const ScriptedKey& key : request.keys) {
        if (key.atTick < 0) machine.pushKey(key);
        else machine.keyboard().script(key);
    }
    session.setTickLimit(request.tickLimit);
    session.onTrace = [&](TraceEvent event) {
        const double ms = millisecondsAt(machine.clock().now());
        switch (event) {
        case TRACE_DRAWN: recording.offer(ms, machine.card(), "drawn", true, spacingMs); break;
        case TRACE_DAC_UPLOADED: recording.offer(ms, machine.card(), "palette", false, spacingMs); break;
        case TRACE_WAIT_STARTED: recording.offer(ms, machine.card(), "waitStarted", true, spacingMs); break;
        case TRACE_DISPLAY_ENDED: recording.offer(ms, machine.card(), "waitEnded", true, spacingMs); break;
        default: break;
        }
    };
    session.run(enterViewer);
    recording.add(millisecondsAt(machine.clock().now()), machine.card().screen(), "exit");
    summary.update(recording.description());
    setResultJson(summary);
    return 0;
}

}  // extern "C"
