// Request-scoped state. A program made to serve many requests in one process
// keeps what belongs to one request in objects that live exactly as long as
// the request: made on first use, destroyed when the request ends.
//
//   PageState& pageState() { return requestLocal<PageState>(); }
#pragma once
#include <memory>
#include <optional>

namespace requestscope {
class SlotBase {
public:
    virtual void reset() = 0;

protected:
    SlotBase();
    ~SlotBase() = default;
};

template <class T>
class Slot final : public SlotBase {
public:
    T& get() {
        if (!value_) value_.emplace();
        return *value_;
    }
    void reset() override { value_.reset(); }

private:
    std::optional<T> value_;
};
}  // namespace requestscope

// The request's object of type T (value-initialised on first use in a request).
template <class T>
T& requestLocal() {
    // The slot only registers T with the end-of-request reset; it holds
    // nothing between requests.
    static requestscope::Slot<T> slot;
    return slot.get();
}

// Destroys every request-scoped object (the entry calls it when a request
// ends, and before the next one starts).
void endRequestScope();

