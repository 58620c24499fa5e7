/* One fixture for the tests of both forms: a form is described as data (its export, key handler
 * and key table, screen file, record layout, store calls and lookup), so that what both forms
 * must do is tested once over each form's description (form_test.cpp), and what only one form
 * does is tested in that form's file (location_form_test.cpp, doctor_form_test.cpp), which also
 * holds its description. Every test runs through the headless screen, the shipped screen file
 * in a language directory of its own and a SQLite store in memory, at station 0x1A2B. */
#ifndef TESTS_FORMS_FORM_FIXTURE_H
#define TESTS_FORMS_FORM_FIXTURE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form_host.h"
#include "lookups.h"

namespace form_test {

/* What a key does on a form whose code field is blank. */
enum class KeyAction {
    none,       /* left to the screen library */
    save,       /* the save, which stops at the blank code's message */
    cancel,     /* the screen ends with 0 */
    field_prev, /* screen_field_prev */
    field_next, /* screen_field_next */
    field_up,   /* screen_field_up */
    field_down, /* screen_field_down */
};

/* One row of a form's key table: the key pressed on a field, and what the handler does. */
struct KeyRow {
    int32_t key;
    int32_t field;    /* the current field when the key comes */
    uint8_t consumed; /* the handler's answer */
    KeyAction action;
};

/* Where the text of a data field goes in the record. */
struct Place {
    int32_t field;
    size_t offset;
    size_t width;
};

/* A form as the tests see it. */
struct FormKind {
    const char *name; /* "location", "doctor": also the name of its tests */
    CreateFn create;  /* the export */
    uint8_t(HOST_CALL *special)(Screen *screen, int32_t key); /* the key handler */
    const HandlerEntry *registry;
    const char *screen_file; /* the shipped file of language 1, e.g. "NEWLOC.L01" */
    const char *screen_name;
    const char *station_key; /* the remembered code's setting at station 0x1A2B */
    size_t record_size;
    int32_t save_field, cancel_field;   /* the data fields are 0 .. save_field - 1 */
    std::vector<Place> places;          /* every data field's place in the record */
    std::vector<KeyRow> keys;           /* the key table */
    std::vector<int32_t> keys_by_field; /* keys whose action the current field decides */
    int32_t(HOST_CALL *read)(const char *code, void *record);
    int32_t(HOST_CALL *write)(const char *previous_code, const void *record);
    /* A whole record of the code, as another workstation stored it. */
    std::string (*seeded)(const std::string &code, uint16_t flags);
    /* The record the form stores when field 0 holds `code` (normalised) and field 1 `name`, the
     * other fields being empty, into a caller's buffer that held `before`. */
    std::string (*made)(const std::string &code, const std::string &name,
                        const std::string &before);
    LookupFn lookup; /* the lookup of the kind, which opens on the remembered code */
    /* The entry that the lookup returns for a stored record. */
    std::string (*entry_of)(const std::string &record);
};

extern const FormKind location_form;
extern const FormKind doctor_form;

class FormFixture : public ::testing::Test {
protected:
    virtual const FormKind &form() const = 0;
    void SetUp() override;
    void TearDown() override;

    void reopen_store(); /* an empty store again */
    void seed(const std::string &code, uint16_t flags);
    /* The stored record of the code, or "<none>". */
    std::string stored(const std::string &code);
    /* The remembered code of this station, or "<none>". */
    std::string remembered();
    /* The export over the steps, into `out` (filled with '?' at SetUp). */
    uint8_t run(const std::vector<Step> &steps);
    std::string out_bytes() const { return std::string(out.begin(), out.end()); }

    FakeHost host;
    LanguageDir dir;
    std::vector<unsigned char> out;
};

/* The tests of both forms: the form is the parameter. */
class EachForm : public FormFixture, public ::testing::WithParamInterface<const FormKind *> {
protected:
    const FormKind &form() const override { return *GetParam(); }
};

} // namespace form_test

#endif
