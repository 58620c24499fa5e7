/* dirtool's CSV encodings (csv_encoding.h): the options, and each record's fields converted
 * between UTF-8 and the code page. */
#include "tools/dirtool/csv_encoding.h"

#include "tools/dirtool/usage.h"

#include <stdlib.h>

namespace {

// A field past the header's end has no name to give, so the message goes without a column instead
// of reading outside header.
std::string column_of(const std::vector<std::string> &header, size_t field)
{
    return field < header.size() ? "column " + header[field] + ": " : std::string();
}

} // namespace

// Takes both options out of args wherever they stand and leaves the rest in order for the caller.
// Where one is repeated, the last value counts. The encoding is not touched until its name has
// been checked.
bool csv_encoding_options(std::vector<std::string> *args, CsvEncoding *encoding,
                          std::string *problem)
{
    std::string name = "utf-8", codepage;
    bool codepage_given = false;
    for (size_t i = 0; i < args->size();) {
        bool missing = false;
        std::string value;
        const char *needs;
        if (usage_take_value(args, i, "--encoding", &value, &missing)) {
            name = value;
            needs = "--encoding needs a value: utf-8 or raw";
        } else if (usage_take_value(args, i, "--codepage", &value, &missing)) {
            codepage = value;
            codepage_given = true;
            needs = "--codepage needs a value: 850 (the default), 437, 858 or 1252";
        } else {
            ++i;
            continue;
        }
        // An empty value is refused like a missing one, so codepage is not empty below when
        // codepage_given is set.
        if (missing || value.empty()) {
            *problem = needs;
            return false;
        }
    }
    if (name != "utf-8" && name != "raw") {
        *problem = "--encoding takes utf-8 or raw, not '" + name + "'";
        return false;
    }
    encoding->raw = name == "raw";
    // What counts is that --codepage was given, not its value: "--encoding raw --codepage 850" is
    // refused although 850 is the default.
    if (encoding->raw && codepage_given) {
        *problem =
            "--codepage belongs to --encoding utf-8: raw CSV holds the stored bytes as they are";
        return false;
    }
    char *end = nullptr;
    long number =
        codepage_given ? strtol(codepage.c_str(), &end, 10) : static_cast<long>(CODEPAGE_DEFAULT);
    // The whole value must be a number: for "850x" strtol stops at the x, so *end is not null and
    // the value is refused. Testing codepage_given first matters, because end stays null when
    // strtol was not called.
    if (codepage_given && (end == codepage.c_str() || *end != '\0' ||
                           !codepage_known(static_cast<int32_t>(number)))) {
        *problem = "--codepage takes 850 (the default), 437, 858 or 1252, not '" + codepage + "'";
        return false;
    }
    encoding->number = static_cast<int32_t>(number);
    return true;
}

bool csv_encoding_load(CsvEncoding *encoding, std::string *why)
{
    // Raw loads no page, which is why reading and writing return before they use encoding.page.
    return encoding->raw || codepage_load(encoding->number, &encoding->page, why);
}

bool csv_encoding_read(const CsvEncoding &encoding, const std::vector<std::string> &header,
                       std::vector<std::string> *fields, std::string *error)
{
    if (encoding.raw)
        return true;
    std::string converted;
    // Fields are replaced one by one, so after a failure at field 2, fields 0 and 1 are already
    // converted and the record must not be used.
    for (size_t f = 0; f < fields->size(); ++f) {
        CodepageMiss miss;
        if (!codepage_from_utf8(encoding.page, (*fields)[f], &converted, &miss)) {
            *error = column_of(header, f) + codepage_miss_text(encoding.page, miss, true) +
                     (miss.ch == CODEPAGE_NO_CHAR ? " (--encoding raw reads the bytes as they are)"
                                                  : "");
            return false;
        }
        (*fields)[f].swap(converted);
    }
    return true;
}

bool csv_encoding_write(const CsvEncoding &encoding, const std::vector<std::string> &header,
                        const char *key_column, std::vector<std::string> *fields,
                        std::string *error)
{
    if (encoding.raw)
        return true;
    // The results are gathered apart so that fields keeps the stored bytes until the whole record
    // is converted. The error below needs them: if field 3 fails, the key in field 0 is still in
    // the code page and can be decoded for the message.
    std::vector<std::string> converted(fields->size());
    for (size_t f = 0; f < fields->size(); ++f) {
        CodepageMiss miss;
        if (!codepage_to_utf8(encoding.page, (*fields)[f], &converted[f], &miss)) {
            std::string key;
            // The key may itself hold the byte that failed, so it is converted byte by byte, with
            // a question mark for what cannot be shown. If no column has that name, the key in the
            // message is empty.
            for (size_t k = 0; k < header.size() && k < fields->size(); ++k)
                if (header[k] == key_column)
                    for (char c : (*fields)[k]) /* the key as far as it can be shown */
                        codepage_append_utf8(
                            &key, codepage_printable(encoding.page, static_cast<unsigned char>(c))
                                      ? codepage_char(encoding.page, static_cast<unsigned char>(c))
                                      : U'?');
            *error = "the record with " + std::string(key_column) + " \"" + key +
                     "\": " + column_of(header, f) +
                     codepage_miss_text(encoding.page, miss, false) +
                     " (--encoding raw writes the bytes as they are)";
            return false;
        }
    }
    fields->swap(converted);
    return true;
}
