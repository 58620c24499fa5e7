/* dirtool STORE delete KIND KEY: one record, by its code or area name. Never makes a store where
 * there is none (store_open_existing). */
#include <string>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/usage.h"

namespace {

/* Deletes the record of the key from the open store. */
int delete_record(const Format &format, const std::string &key)
{
    size_t width = store_key_width(format.kind);
    if (key.size() > width)
        return command_failed("the " + std::string(format.key_column) + " \"" + key +
                              "\" is longer than " + std::to_string(width) + " characters");
    std::string padded(key);
    padded.resize(width, ' ');
    /* made before the delete: once it is done, no memory must not tell otherwise */
    const std::string done =
        "the record of " + std::string(format.key_column) + " \"" + key + "\" deleted";
    int32_t status = store_record_delete(format.kind, padded.c_str());
    if (status == STORE_NOT_FOUND)
        return command_failed(std::string("no entry of ") + format.name + " has the " +
                              format.key_column + " \"" + key + "\"");
    if (status != STORE_OK)
        return command_write_failed(command_store_reason(status),
                                    command_store_reason(status) + "; whether the record of " +
                                        format.key_column + " \"" + key +
                                        "\" was deleted is unknown: look before deleting again");
    return command_stored(done, true);
}

} // namespace

int command_delete(const CommandLine &line)
{
    const Format &format = *line.format;
    if (line.rest.empty())
        return usage_error(std::string("delete needs a KEY: the ") + format.key_column +
                               " of the record of " + format.name + " to delete",
                           line.command);
    if (line.rest.size() > 1)
        return usage_error("unexpected argument " + usage_quoted(line.rest[1]) +
                               ": delete takes one KEY",
                           line.command);
    return command_on_store(line, false, [&] { return delete_record(format, line.rest[0]); });
}
