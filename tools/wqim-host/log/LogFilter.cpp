/*
 * Tests a record against the criteria that are set, leaving unset ones out, and stops at the first
 * that fails.
 */
#include "LogFilter.h"

#include <algorithm>

#include "RecordTime.h"

namespace wqimhost {
namespace {

// Folds ASCII letters only; the bytes of other UTF-8 characters stay as they are, so accented
// letters must match in case.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

bool containsText(const std::string& text, const std::string& part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char x, char y) { return lower(x) == lower(y); }) != text.end();
}

} // namespace

bool RecordFilter::any() const {
    return level || since || until || workflow || lastWorkflow || process || module || component || grep;
}

bool RecordFilter::passes(const LogRecord& record, int workflowNumber) const {
    // With no criterion set, even unparsed text passes.
    if (!any())
        return true;
    if (!record.parsed)
        return false;  // text before the first record has none of the columns
    // An unknown level is 0, so a threshold of 30 drops it along with 10 and 20.
    if (level && record.level < *level)
        return false;
    if (since || until) {
        const std::optional<int64_t> time = recordTime(record.time);
        // Once a bound is set, a record whose time cannot be read fails.
        if (!time || (since && *time < *since) || (until && *time > *until))
            return false;
    }
    return (!workflow || workflowNumber == *workflow) && (!process || record.process == *process) &&
           (!module || sameText(record.module, *module)) && (!component || sameText(record.component, *component)) &&
           (!grep || containsText(record.message, *grep));
}

} // namespace wqimhost
