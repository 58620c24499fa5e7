/* What the form tests need of a host: a HostContext with its settings, report source, user record
 * and message-text function; a temporary directory of screen files for the language directories;
 * and readers of the headless call log. */
#ifndef TESTS_FORMS_FORM_HOST_H
#define TESTS_FORMS_FORM_HOST_H

#include <stdint.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/host_context.h"
#include "host/screen_library.h"
#include "tests/common/temp_dir.h"

namespace form_test {

/* The host's side of a form call. Every field is the test's to change. */
struct FakeHost {
    DisplaySettings settings = {};
    unsigned char report_source[HOST_REPORT_SOURCE_SIZE] = {};
    unsigned char user[HOST_USER_SIZE] = {};
    HostContext context = {};

    FakeHost();
    FakeHost(const FakeHost &) = delete;
    FakeHost &operator=(const FakeHost &) = delete;

    void set_language(int32_t language);
    void set_fallback(int16_t language);
    void set_source_id(const char *eight_characters);
    Screen *active_screen() const { return host_context_active_screen(&context); }
};

/* The message-text function of every FakeHost: writes "Message <index>" and notes the index. */
const std::vector<int32_t> &message_requests();
void clear_message_requests();
std::string message_for_index(int32_t index);

/* A language directory of the test's own: a temporary directory (removed with everything in it)
 * with the USER folder in which the forms look for their screen files. */
class LanguageDir : public test_common::TempDir {
public:
    LanguageDir();
    /* The directory as a language directory: ends in a separator. */
    std::string prefix() const { return path() + "/"; }
    /* Copies a shipped screen file (e.g. "NEWLOC.L01") to USER/<as_name> inside the directory. */
    void copy_screen(const std::string &shipped_name, const std::string &as_name) const;
    /* Writes a screen file of the given text to USER/<name> inside the directory. */
    void write_screen(const std::string &name, const std::string &text) const;
};

/* Runs a test's function before each scripted key is delivered to a running screen, with the
 * screen and the key's number (from 0, counting only delivered keys). One at a time; the
 * destructor removes it. */
class KeyWatch {
public:
    explicit KeyWatch(std::function<void(Screen *screen, int key_number)> on_key);
    ~KeyWatch();
    KeyWatch(const KeyWatch &) = delete;
    KeyWatch &operator=(const KeyWatch &) = delete;
    int keys_seen() const { return keys_seen_; }

private:
    static void HOST_CALL hook(Screen *screen, int32_t key, void *self);
    std::function<void(Screen *, int)> on_key_;
    int keys_seen_ = 0;
};

/* One key of a scripted form run, and what the user did before pressing it. */
struct Step {
    int32_t key;                                        /* the key pressed */
    std::vector<std::pair<int32_t, std::string>> texts; /* field texts typed before it */
    int32_t field = -1;                                 /* field moved to before it, or -1 */
};

/* Runs a form export with the steps as its key script; once the steps are used up the script
 * runs out, which ends a screen still running as Escape would. Returns the export's result. The
 * texts typed and the field moved to are not in the call log, which holds the form's calls. */
uint8_t run_form(uint8_t(HOST_CALL *create)(void *, HostContext *), void *out, FakeHost &host,
                 const std::vector<Step> &steps);

/* The texts of the screen_set_prompt calls in the call log, in order. */
std::vector<std::string> prompts();

/* The field texts of a screen, as screen_field_text gives them. */
std::vector<std::string> field_texts(Screen *screen, int32_t count);

/* The paths given to scr_file_open, in order, as the call log shows them (unescaped). */
std::vector<std::string> opened_paths();

/* Lines of the headless call log that start with the given text (an operation's name). */
std::vector<std::string> log_lines_starting(const std::string &start);
/* A screen file's text in which every field without an initial text gets the initial text "X". */
std::string with_initial_texts(const std::string &screen_file);

/* A screen file's text in which the code field (the first 8-wide text field) is `width` wide. */
std::string with_code_field_width(const std::string &screen_file, int width);

/* Codes typed into a code field 12 wide, and the 8-character code (without its trailing blanks)
 * that each form must make of them: leading blanks count against the 8, and nothing from beyond
 * them is pulled in. */
struct WideCode {
    std::string typed;
    std::string code;
};
extern const std::vector<WideCode> wide_code_cases;

/* The screen file's shipped text (from the source tree's screens/USER). */
std::string shipped_screen(const std::string &name);

} // namespace form_test

#endif
