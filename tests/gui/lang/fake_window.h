// A window stand-in that records what the caption rules write to each control.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "lang/captions.h"

namespace kv::lang::test {

// The last values that the caption rules wrote to one control. The defaulted == lets tests compare
// whole maps of these.
struct ControlState {
    std::u16string caption;
    std::u16string hint;
    bool showHint = false;
    int32_t charset = 0;  // 0: the form's
    std::map<int, std::u16string> columns;
    int hintWrites = 0;
    bool operator==(const ControlState&) const = default;
};

// Each setter creates the control's entry on its first write, so the keys of controls are exactly
// the controls written.
class FakeWindow : public CaptionTarget {
public:
    // std::less<> lets find() take a string_view without building a string first.
    std::map<std::string, ControlState, std::less<>> controls;
    HintWindowClass hintWindow = HintWindowClass::Standard;
    int hintWindowInstalls = 0;

    // Reading never inserts an entry: an unwritten name gets one shared default state, with empty
    // texts, showHint false and charset 0.
    const ControlState& at(std::string_view name) const {
        static const ControlState kUntouched;
        const auto it = controls.find(name);
        return it == controls.end() ? kUntouched : it->second;
    }

    void setCaption(std::string_view control, const std::u16string& text) override { state(control).caption = text; }
    void setHint(std::string_view control, const std::u16string& text) override {
        ControlState& s = state(control);
        s.hint = text;
        ++s.hintWrites;
    }
    void setShowHint(std::string_view control, bool show) override { state(control).showHint = show; }
    void setColumnCaption(std::string_view control, int column, const std::u16string& text) override {
        state(control).columns[column] = text;
    }
    void setFontCharset(std::string_view control, int32_t charset) override { state(control).charset = charset; }
    // Counts every call, including repeats of the same class.
    void setHintWindowClass(HintWindowClass cls) override {
        hintWindow = cls;
        ++hintWindowInstalls;
    }

private:
    ControlState& state(std::string_view name) { return controls[std::string(name)]; }
};

}  // namespace kv::lang::test
