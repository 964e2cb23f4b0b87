// Preloaded into a program under test: time() answers KX_FAKE_NOW (seconds
// since 1970) when it is set, so "today" can be any day, or the real time
// moved by KX_FAKE_OFFSET seconds, so a site's clock runs on from a chosen
// moment.
#include <cstdlib>
#include <ctime>

extern "C" time_t time(time_t* out) {
    time_t now;
    if (const char* fake = std::getenv("KX_FAKE_NOW")) {
        now = static_cast<time_t>(std::atoll(fake));
    } else {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
        if (const char* offset = std::getenv("KX_FAKE_OFFSET")) now += static_cast<time_t>(std::atoll(offset));
    }
    if (out) *out = now;
    return now;
}
