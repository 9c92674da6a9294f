#include "installlog/LineColumns.h"

#include <mutex>

#include "logging/LineFormat.h"

namespace wqim {

struct LineColumns::Pair {
    Pair(const std::u16string& process, const std::u16string& source, std::u16string moduleText,
         std::u16string componentText)
        : module(std::move(moduleText)), component(std::move(componentText)) {
        columns = {process.c_str(), source.c_str(), module.c_str(), component.c_str(), nullptr};
        laidOut = mira::layOutColumns(columns);
        columns.laidOut = &laidOut;
    }
    const std::u16string module;
    const std::u16string component;
    std::u16string laidOut;
    mira::RecordColumns columns;
};

namespace {

bool sameOrAbsent(const char16_t* given, const std::u16string& kept) { return !given || kept == given; }

std::u16string key(const std::u16string& module, const std::u16string& component) {
    return module + u'\0' + component;
}

} // namespace

LineColumns::LineColumns(std::u16string process, std::u16string source)
    : process_(std::move(process)), source_(std::move(source)) {
    // The source names the module until a line names one.
    current_.store(make(source_, u""));
}

LineColumns::~LineColumns() = default;

const LineColumns::Pair* LineColumns::make(const std::u16string& module, const std::u16string& component) {
    auto found = pairs_.find(key(module, component));
    if (found != pairs_.end())
        return found->second.get();
    if (pairs_.size() >= kKeptPairs)
        return nullptr;
    auto made = std::make_unique<const Pair>(process_, source_, module, component);
    const Pair* pair = made.get();
    pairs_.emplace(key(module, component), std::move(made));
    return pair;
}

const mira::RecordColumns& LineColumns::forLine(const char16_t* module, const char16_t* component, Own& own) {
    // Most lines name the pair the last one did.
    const Pair* current = current_.load(std::memory_order_acquire);
    if (current && sameOrAbsent(module, current->module) && sameOrAbsent(component, current->component))
        return current->columns;
    const std::lock_guard<wqim::platform::SpinLock> guard(lock_);
    current = current_.load(std::memory_order_relaxed);
    std::u16string nextModule = module ? module : current ? current->module : module_;
    std::u16string nextComponent = component ? component : current ? current->component : component_;
    if (const Pair* pair = make(nextModule, nextComponent)) {
        current_.store(pair, std::memory_order_release);
        return pair->columns;
    }
    current_.store(nullptr, std::memory_order_release);
    module_ = nextModule;
    component_ = nextComponent;
    own.module = std::move(nextModule);
    own.component = std::move(nextComponent);
    own.columns = {process_.c_str(), source_.c_str(), own.module.c_str(), own.component.c_str(), nullptr};
    own.laidOut = mira::layOutColumns(own.columns);
    own.columns.laidOut = &own.laidOut;
    return own.columns;
}

} // namespace wqim
