// A comma-decimal locale for the test's duration: the C library then writes 1.5 as "1,5" and
// reads "1.5" as 1. scripts/setup makes de_DE.UTF-8 on Linux; Windows has its own names.
#pragma once

#include <clocale>
#include <string>

namespace orvel::test {

class CommaLocale {
public:
    CommaLocale() {
        if (const char* old = std::setlocale(LC_ALL, nullptr)) mOld = old;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "de-DE"}) {
            if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
                mActive = true;
                return;
            }
        }
        std::setlocale(LC_ALL, mOld.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_ALL, mOld.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return mActive; }

private:
    std::string mOld = "C";
    bool mActive = false;
};

// Linux test machines have the locale (scripts/setup); a wine prefix may lack every one of them.
#ifdef _WIN32
#define ORVEL_NEED_COMMA_LOCALE(locale) \
    if (!(locale).active()) GTEST_SKIP() << "no comma-decimal locale in this wine prefix"
#else
#define ORVEL_NEED_COMMA_LOCALE(locale) \
    ASSERT_TRUE((locale).active()) << "no comma-decimal locale (scripts/setup makes de_DE.UTF-8)"
#endif

}  // namespace orvel::test
