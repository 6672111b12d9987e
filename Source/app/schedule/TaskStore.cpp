/*
 * Keeps scheduled tasks as marked blocks inside the user's crontab. Each block is a BEGIN line
 * carrying the percent-encoded name, a data line holding every task field percent-encoded, the
 * cron line that runs the task, and an END line. CrontabTable::Parse splits the crontab text into
 * segments, each either foreign text kept byte for byte or a parsed block, and Format writes them
 * back, regenerating only blocks marked changed. Each CCrontabTaskStore operation takes the lock
 * file, reads with crontab -l, parses, edits segments, formats and writes with crontab -, so two
 * processes cannot interleave a read and a write.
 */
#include "app/schedule/TaskStore.h"

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MessageTable.h"
#include "platform/AsciiCase.h"
#include "platform/Process.h"
#include "platform/RunProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::string_view kBegin = "# BEGIN quorvale-task ";
constexpr std::string_view kEnd = "# END quorvale-task ";
// The trailing "1 " is part of the compared prefix, so a data line with any other number fails
// ParseDataLine and its whole block is kept as foreign text.
constexpr std::string_view kData = "# quorvale-task-data 1 ";
constexpr size_t kMaxCronLine = 1000;
// Largest output taken from crontab, 16 MiB, handed to RunProcess as its cap.
constexpr size_t kOutputCap = 16 * 1024 * 1024;

[[noreturn]] void ThrowMessage(const std::string& text, uint32_t code = kErrorNoScheduler)
{
    throw new CMsgError(text, code, QV_SOURCE_FILE, __LINE__);
}

// Bytes that pass through PercentEncode unchanged and are the only raw bytes PercentDecode
// accepts; space, comma and '=' are excluded, which keeps the data line splittable on ' ', ',' and
// '='.
bool IsPlainByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

std::string Two(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string DateText(const TaskTrigger& t)
{
    return std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day);
}
std::string TimeText(const TaskTrigger& t)
{
    return Two(t.hour) + ":" + Two(t.minute);
}

const char* KindWord(TaskTrigger::Kind kind)
{
    switch (kind) {
    case TaskTrigger::Kind::once:
        return "once";
    case TaskTrigger::Kind::daily:
        return "daily";
    case TaskTrigger::Kind::weekly:
        return "weekly";
    case TaskTrigger::Kind::monthly:
        return "monthly";
    }
    return "daily";
}

std::string JoinEncoded(const std::vector<std::string>& texts)
{
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ',';
        out += PercentEncode(texts[i]);
    }
    return out;
}

// Keeps empty parts: "a,,b" gives three parts and "" gives one empty part, which is why decodeList
// handles an empty value before splitting.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

bool ParseInt(std::string_view text, int low, int high, int& value)
{
    // Nine digits at most keep v below 1,000,000,000, so the accumulation cannot overflow int.
    if (text.empty() || text.size() > 9)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high)
        return false;
    value = v;
    return true;
}

std::optional<TaskTrigger> ParseTrigger(std::string_view text)
{
    auto parts = Split(text, ',');
    // The five comma-separated fields are kind, date, time, weekday mask and day of month, in the
    // order FormatTaskBlock writes them.
    if (parts.size() != 5)
        return std::nullopt;
    TaskTrigger t;
    if (parts[0] == "once")
        t.kind = TaskTrigger::Kind::once;
    else if (parts[0] == "daily")
        t.kind = TaskTrigger::Kind::daily;
    else if (parts[0] == "weekly")
        t.kind = TaskTrigger::Kind::weekly;
    else if (parts[0] == "monthly")
        t.kind = TaskTrigger::Kind::monthly;
    else
        return std::nullopt;
    auto date = Split(parts[1], '-');
    auto time = Split(parts[2], ':');
    int weekdays = 0;
    // Ranges follow the trigger's meaning: the weekday mask allows 0..127 for seven bits, and day
    // of month allows 0 because non-monthly triggers store it unused.
    if (date.size() != 3 || time.size() != 2 || !ParseInt(date[0], 1970, 9999, t.year) ||
        !ParseInt(date[1], 1, 12, t.month) || !ParseInt(date[2], 1, 31, t.day) || !ParseInt(time[0], 0, 23, t.hour) ||
        !ParseInt(time[1], 0, 59, t.minute) || !ParseInt(parts[3], 0, 127, weekdays) ||
        !ParseInt(parts[4], 0, 31, t.dayOfMonth))
        return std::nullopt;
    t.weekdays = static_cast<unsigned>(weekdays);
    return t;
}

// The data line's fields after the version: key=value words in a fixed order.
std::optional<TaskItem> ParseDataLine(std::string_view line, const std::string& name)
{
    if (line.substr(0, kData.size()) != kData)
        return std::nullopt;
    auto words = Split(line.substr(kData.size()), ' ');
    static constexpr std::string_view keys[] = {"comment", "creator", "program", "workdir", "env", "args", "trigger"};
    // Exactly seven words in the fixed key order are required; a reordered or extra word rejects
    // the line instead of being guessed at.
    if (words.size() != std::size(keys))
        return std::nullopt;
    TaskItem item;
    item.name = name;
    std::string_view values[std::size(keys)];
    for (size_t i = 0; i < std::size(keys); ++i) {
        // Each word must be its key followed directly by '='; "comment" alone or "commentx=" both
        // fail.
        if (!words[i].starts_with(keys[i]) || words[i].size() == keys[i].size() || words[i][keys[i].size()] != '=')
            return std::nullopt;
        values[i] = words[i].substr(keys[i].size() + 1);
    }
    auto decode = [](std::string_view v, std::string& out) {
        auto d = PercentDecode(v);
        if (!d)
            return false;
        out = std::move(*d);
        return true;
    };
    auto decodeList = [](std::string_view v, std::vector<std::string>& out) {
        // Without this, an empty value would split into one empty part and yield a list holding
        // one empty string instead of no entries.
        if (v.empty())
            return true;
        for (auto part : Split(v, ',')) {
            auto d = PercentDecode(part);
            if (!d)
                return false;
            out.push_back(std::move(*d));
        }
        return true;
    };
    if (!decode(values[0], item.comment) || !decode(values[1], item.creator) || !decode(values[2], item.program) ||
        !decode(values[3], item.workFolder) || !decodeList(values[4], item.environment) ||
        !decodeList(values[5], item.arguments))
        return std::nullopt;
    auto trigger = ParseTrigger(values[6]);
    if (!trigger)
        return std::nullopt;
    item.trigger = *trigger;
    return item;
}

// The whole task lives on one crontab line, so a newline or other control byte in any field would
// break the line apart; the message percent-encodes the text to make the offending byte visible.
void RefuseControl(std::string_view what, std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            ThrowMessage("The scheduled task cannot hold the " + std::string(what) + " \"" + PercentEncode(text) +
                         "\": it holds a line break or another control character.");
}

// A word of ours that needs no quotes: "/" and letters only.
bool IsSwitchWord(std::string_view text)
{
    if (text.size() < 2 || text[0] != '/')
        return false;
    for (char c : text.substr(1))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Replaces each "%s" or "%d" with the next value in order; once the values run out, further
// placeholders are copied as they stand. Example: "%s on %s" with {"09:05", "x"} gives "09:05 on
// x".
std::string FormatText(std::string_view format, std::initializer_list<std::string> values)
{
    std::string out;
    auto value = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
            value != values.end()) {
            out += *value++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Keeps the first count lines without their final line break: "a\nb\nc\nd" with count 3 gives
// "a\nb\nc", and shorter text is kept whole.
std::string FirstLines(const std::string& text, int count)
{
    size_t at = 0;
    for (int i = 0; i < count && at != std::string::npos; ++i) {
        at = text.find('\n', at);
        if (at != std::string::npos)
            ++at;
    }
    std::string lines = text.substr(0, at == std::string::npos ? std::string::npos : at);
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r'))
        lines.pop_back();
    return lines;
}

} // namespace

// Every byte outside IsPlainByte becomes %XX with upper-case hex; "a b,c" becomes "a%20b%2Cc".
std::string PercentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsPlainByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // A '%' needs two more bytes after it; a trailing "%" or "%4" fails decoding.
            if (i + 2 >= text.size())
                return std::nullopt;
            int high = AsciiHexValue(static_cast<unsigned char>(text[i + 1])),
                low = AsciiHexValue(static_cast<unsigned char>(text[i + 2]));
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (IsPlainByte(c)) {
            out += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Wraps the text in single quotes for the shell cron runs the line with; a quote becomes '\'' and
// '%' is escaped, because cron turns an unescaped '%' into a line break. Example: a'b becomes
// 'a'\''b'.
std::string QuoteForCron(std::string_view text)
{
    std::string out = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'')
            out += "'\\''";
        else if (c == '%')
            out += "\\%";
        else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '%')
            out += "'\"\\\\\"'"; // cron reads "\%" and "\\%" alike: keep the backslash out of the quotes
        else
            out += c;
    }
    out += '\'';
    return out;
}

// Produces minute, hour, day of month, month and weekday fields; hour 9, minute 5, daily gives "5
// 9 * * *". Weekly lists set bits with bit 0 as day 0, so mask 34 (bits 1 and 5) gives "5 9 * *
// 1,5".
std::string FormatCronFields(const TaskTrigger& t)
{
    std::string head = std::to_string(t.minute) + " " + std::to_string(t.hour) + " ";
    switch (t.kind) {
    case TaskTrigger::Kind::once:
        // Day and month recur every year, so FormatScheduleLine adds a date test with -eq that
        // lets only the stored year's day run.
        return head + std::to_string(t.day) + " " + std::to_string(t.month) + " *";
    case TaskTrigger::Kind::daily:
        return head + "* * *";
    case TaskTrigger::Kind::weekly: {
        std::string days;
        for (int d = 0; d < 7; ++d)
            if (t.weekdays & (1u << d))
                days += (days.empty() ? "" : ",") + std::to_string(d);
        // An empty mask falls back to every day; CheckTaskTrigger refuses such a weekly trigger
        // before it gets here.
        return head + "* * " + (days.empty() ? "*" : days);
    }
    case TaskTrigger::Kind::monthly:
        return head + std::to_string(t.dayOfMonth) + " * *";
    }
    return head + "* * *";
}

std::string FormatScheduleLine(const TaskItem& item)
{
    RefuseControl("program", item.program);
    RefuseControl("working folder", item.workFolder);
    for (const auto& a : item.arguments)
        RefuseControl("argument", a);
    for (const auto& e : item.environment)
        RefuseControl("environment value", e);
    const TaskTrigger& t = item.trigger;
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.year, t.month, t.day);
    // The shell compares today's YYYYMMDD with the start date: -ge keeps repeating tasks from
    // running before their start, and -eq pins a once task to its single day. The '%' signs are
    // backslash-escaped so cron passes them to date.
    std::string line = FormatCronFields(t) + " [ \"$(date +\\%Y\\%m\\%d)\" " +
                       (t.kind == TaskTrigger::Kind::once ? "-eq " : "-ge ") + date + " ]";
    if (!item.workFolder.empty())
        line += " && cd " + QuoteForCron(item.workFolder);
    // exec replaces the shell with the program, run through env when environment entries exist.
    line += " && exec";
    if (!item.environment.empty()) {
        line += " env";
        for (const auto& e : item.environment)
            line += " " + QuoteForCron(e);
    }
    line += " " + QuoteForCron(item.program);
    for (const auto& a : item.arguments)
        line += " " + (IsSwitchWord(a) ? a : QuoteForCron(a));
    // Checked after building the whole line, so a long program, folder or argument list is refused
    // here and nothing is written.
    if (line.size() > kMaxCronLine)
        ThrowMessage("The command of the scheduled task \"" + item.name + "\" is " + std::to_string(line.size()) +
                     " bytes long; cron reads at most " + std::to_string(kMaxCronLine) + ".");
    return line;
}

// The name is required because it forms the BEGIN and END lines that FindLast and Parse use to
// recognise the block; the BEGIN and END lines carry the same encoded name so Parse can pair them.
std::string FormatTaskBlock(const TaskItem& item)
{
    if (item.name.empty())
        ThrowMessage("A scheduled task needs a name.");
    std::string name = PercentEncode(item.name);
    const TaskTrigger& t = item.trigger;
    std::string data = std::string(kData) + "comment=" + PercentEncode(item.comment) +
                       " creator=" + PercentEncode(item.creator) + " program=" + PercentEncode(item.program) +
                       " workdir=" + PercentEncode(item.workFolder) + " env=" + JoinEncoded(item.environment) +
                       " args=" + JoinEncoded(item.arguments) + " trigger=" + KindWord(t.kind) + "," + DateText(t) +
                       "," + TimeText(t) + "," + std::to_string(t.weekdays) + "," + std::to_string(t.dayOfMonth);
    // Calling FormatScheduleLine here makes FormatTaskBlock throw for any item that cannot become
    // a cron line, which the store methods use as a check.
    return std::string(kBegin) + name + "\n" + data + "\n" + FormatScheduleLine(item) + "\n" + std::string(kEnd) +
           name + "\n";
}

// Returns the next local time after now that starts a full hour. Example: now at 10:20 gives 11:00
// of the same day.
std::time_t NextFullHour(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    // Walk forward hour by hour from this hour's start until a full local hour after now exists.
    for (int step = 1; step <= 48; ++step) {
        std::tm want = local;
        want.tm_min = 0;
        want.tm_sec = 0;
        want.tm_hour = local.tm_hour + step;
        want.tm_isdst = -1;
        std::tm normal = want;
        // A tm_hour past 23 is carried into the next day by mktime, so step 20 from 10:00 reaches
        // 06:00 the next day.
        std::time_t at = std::mktime(&normal); // normalises the date carry
        if (at == static_cast<std::time_t>(-1))
            continue;
        std::tm back{};
        localtime_r(&at, &back);
        // mktime moves a missing hour (a daylight-saving gap) to another one: skip it.
        std::tm target = want;
        target.tm_isdst = 0;
        // timegm carries the same overflowing fields without any daylight-saving shift, giving the
        // hour and day the wanted time should show for comparison with back.
        timegm(&target); // normalised calendar fields of the wanted hour
        if (back.tm_hour != target.tm_hour || back.tm_mday != target.tm_mday || back.tm_min != 0 || at <= now)
            continue;
        return at;
    }
    // Reached only if none of 48 steps yields a usable hour.
    return now + 3600;
}

std::string FormatTriggerText(const TaskTrigger& t)
{
    switch (t.kind) {
    case TaskTrigger::Kind::once:
        // The message table texts are filled by FormatText in the order the value lists give.
        return FormatText(LoadStringTableText(40163), {TimeText(t), DateText(t)});
    case TaskTrigger::Kind::daily:
        return FormatText(LoadStringTableText(40160), {TimeText(t), DateText(t)});
    case TaskTrigger::Kind::weekly: {
        // Day names come one per line indexed by cron weekday number; a missing name is skipped
        // rather than indexing past the list.
        auto names = Split(LoadStringTableText(40164), '\n');
        std::string days;
        // Monday first, Sunday last.
        for (int i = 1; i <= 7; ++i) {
            int d = i % 7;
            if ((t.weekdays & (1u << d)) && static_cast<size_t>(d) < names.size())
                days += (days.empty() ? "" : ", ") + std::string(names[static_cast<size_t>(d)]);
        }
        return FormatText(LoadStringTableText(40161), {TimeText(t), days, DateText(t)});
    }
    case TaskTrigger::Kind::monthly:
        return FormatText(LoadStringTableText(40162), {TimeText(t), std::to_string(t.dayOfMonth), DateText(t)});
    }
    return {};
}

// Collects NAME=value for those of the four listed variables that are set; unset ones are left
// out.
std::vector<std::string> GetKeptEnvironment()
{
    std::vector<std::string> kept;
    for (const char* name : {"QUORVALE_HOME", "QUORVALE_SETTINGS", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        if (const char* value = std::getenv(name))
            kept.push_back(std::string(name) + "=" + value);
    return kept;
}

std::string FindCrontabCommand()
{
    // A non-empty override in the environment takes precedence over searching PATH; an empty
    // result is what CheckScheduler treats as no scheduler.
    if (const char* command = std::getenv("QUORVALE_CRONTAB"); command && *command)
        return command;
    return FindExecutableOnPath("crontab");
}

CrontabTable CrontabTable::Parse(std::string_view text)
{
    CrontabTable table;
    std::vector<std::string_view> lines; // each with its "\n" (the last may lack it)
    // Splitting keeps each line's "\n", so foreign text appended back to segments reproduces the
    // input byte for byte.
    for (size_t start = 0; start < text.size();) {
        size_t at = text.find('\n', start);
        size_t end = at == std::string_view::npos ? text.size() : at + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    auto addForeign = [&](std::string_view line) {
        // Consecutive foreign lines are merged into one segment; a new one starts only after a
        // block of ours or at the start.
        if (table.segments.empty() || table.segments.back().ours)
            table.segments.emplace_back();
        table.segments.back().raw.append(line);
    };
    auto strip = [](std::string_view line) {
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        return line;
    };
    for (size_t i = 0; i < lines.size();) {
        std::string_view line = strip(lines[i]);
        if (line.substr(0, kBegin.size()) != kBegin) {
            addForeign(lines[i++]);
            continue;
        }
        std::string_view encoded = line.substr(kBegin.size());
        // The block ends at the first END of this name; another BEGIN first leaves this one open.
        size_t end = i + 1;
        while (end < lines.size() && strip(lines[end]).substr(0, kBegin.size()) != kBegin &&
               strip(lines[end]) != std::string(kEnd) + std::string(encoded))
            ++end;
        // A BEGIN without its matching END before the next BEGIN or the end of text is kept as a
        // single foreign line, and scanning resumes on the following line.
        if (end >= lines.size() || strip(lines[end]) != std::string(kEnd) + std::string(encoded)) {
            LogPrintf(LOG_ERRORS, "crontab: block %.*s has no end; left alone\n", static_cast<int>(encoded.size()),
                      encoded.data());
            addForeign(lines[i++]);
            continue;
        }
        auto name = PercentDecode(encoded);
        std::optional<TaskItem> item;
        // A valid block holds exactly one line between BEGIN and END, so end - i must be 3 when
        // counting the cron line as well.
        if (name && !name->empty() && end - i == 3)
            item = ParseDataLine(strip(lines[i + 1]), *name);
        // A block whose END line lacks "\n" is treated as foreign so that a regenerated block
        // never changes the text's final byte.
        if (!item || lines[end].back() != '\n') {
            LogPrintf(LOG_ERRORS, "crontab: block %.*s is malformed or of another version; left alone\n",
                      static_cast<int>(encoded.size()), encoded.data());
            for (; i <= end; ++i)
                addForeign(lines[i]);
            continue;
        }
        Segment segment;
        segment.ours = true;
        segment.item = std::move(*item);
        for (; i <= end; ++i)
            segment.raw.append(lines[i]);
        table.segments.push_back(std::move(segment));
    }
    // Only foreign text can lack the final "\n" here, since blocks of ours end with one; at least
    // one segment exists because the text is not empty.
    if (!text.empty() && text.back() != '\n')
        table.segments.back().raw += '\n'; // cron needs the final newline
    return table;
}

std::string CrontabTable::Format() const
{
    std::string out;
    for (const auto& segment : segments)
        out += segment.ours && segment.changed ? FormatTaskBlock(segment.item) : segment.raw;
    return out;
}

// Searches from the end, so with duplicate names the last block is the one found, replaced or
// removed.
std::optional<size_t> CrontabTable::FindLast(const std::string& name) const
{
    for (size_t i = segments.size(); i-- > 0;)
        if (segments[i].ours && segments[i].item.name == name)
            return i;
    return std::nullopt;
}

class CCrontabTaskStore::CLock {
public:
    // Holds an exclusive flock on the lock file from construction to destruction; it is released
    // when the descriptor is closed.
    CLock(const std::string& path, std::chrono::milliseconds wait)
    {
        // The data folder is made on first use: a first schedule may come before anything else
        // was written there.
        if (const std::filesystem::path folder = std::filesystem::path(path).parent_path(); !folder.empty()) {
            std::error_code made;
            std::filesystem::create_directories(folder, made);
        }
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            ThrowMessage("The lock file " + path + " could not be opened: " + std::strerror(errno));
        auto deadline = std::chrono::steady_clock::now() + wait;
        // Polls without blocking every 20 ms so the wait can end at the deadline; EINTR is retried
        // like a held lock.
        while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                int e = errno;
                close(m_fd);
                ThrowMessage("The lock file " + path + " could not be locked: " + std::strerror(e));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                close(m_fd);
                ThrowMessage("The scheduled tasks are being changed by another Quorvale (" + path +
                             " stays locked). Try again later.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~CLock() { close(m_fd); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    int m_fd = -1;
};

CCrontabTaskStore::CCrontabTaskStore(std::string command, std::string lockPath, std::chrono::milliseconds lockWait,
                                     std::chrono::milliseconds runLimit)
    : m_command(std::move(command)), m_lockPath(std::move(lockPath)), m_lockWait(lockWait), m_runLimit(runLimit)
{}

void CCrontabTaskStore::CheckScheduler() const
{
    if (m_command.empty())
        throw new CError(kErrorNoScheduler, 0, QV_SOURCE_FILE, __LINE__);
}

// Runs the crontab command with one option, feeding input on stdin under the run time limit; start
// failures and timeouts throw, while a non-zero exit status is left to the caller.
ProcessResult CCrontabTaskStore::Run(const std::string& option, const std::string& input)
{
    ProcessResult run = RunProcess({m_command, option}, input, m_runLimit, kOutputCap);
    if (run.startError != 0)
        ThrowMessage("crontab could not be started (" + m_command + "): " + std::strerror(run.startError));
    if (run.timedOut)
        ThrowMessage("crontab did not answer within " + std::to_string(m_runLimit.count()) +
                     " ms and was stopped; the scheduled tasks are unchanged.");
    return run;
}

std::string CCrontabTaskStore::ReadTable()
{
    ProcessResult run = Run("-l", {});
    if (run.exitStatus == 0)
        return run.output;
    // crontab -l exits 1 with this message when the user has no crontab yet; that counts as an
    // empty table.
    if (run.exitStatus == 1 && run.error.starts_with("no crontab for "))
        return {};
    ThrowMessage("crontab -l failed: " + FirstLines(run.error, 3));
}

void CCrontabTaskStore::WriteTable(const std::string& text)
{
    ProcessResult run = Run("-", text);
    if (run.exitStatus != 0)
        ThrowMessage("crontab - failed: " + FirstLines(run.error, 3));
}

// The lock is taken even for reading so a concurrent writer cannot be seen half-way.
std::vector<TaskItem> CCrontabTaskStore::List()
{
    CheckScheduler();
    CLock lock(m_lockPath, m_lockWait);
    std::vector<TaskItem> items;
    for (auto& segment : CrontabTable::Parse(ReadTable()).segments)
        if (segment.ours)
            items.push_back(std::move(segment.item));
    return items;
}

std::optional<TaskItem> CCrontabTaskStore::Find(const std::string& name)
{
    CheckScheduler();
    CLock lock(m_lockPath, m_lockWait);
    CrontabTable table = CrontabTable::Parse(ReadTable());
    if (auto at = table.FindLast(name))
        return table.segments[*at].item;
    return std::nullopt;
}

void CCrontabTaskStore::Save(const TaskItem& item)
{
    CheckScheduler();
    // Throws for an unwritable item before the lock is taken or crontab is run.
    FormatTaskBlock(item); // refuses before anything is read or written
    CLock lock(m_lockPath, m_lockWait);
    CrontabTable table = CrontabTable::Parse(ReadTable());
    // Both ours and changed are set so Format regenerates the block; it replaces the last block of
    // the same name or is appended.
    CrontabTable::Segment segment{true, true, {}, item};
    if (auto at = table.FindLast(item.name))
        table.segments[*at] = std::move(segment);
    else
        table.segments.push_back(std::move(segment));
    WriteTable(table.Format());
}

bool CCrontabTaskStore::Add(const std::string& newName, const TaskItem& item)
{
    CheckScheduler();
    TaskItem named = item;
    named.name = newName;
    // The check runs on the copy with the new name, since the name is part of the block.
    FormatTaskBlock(named);
    CLock lock(m_lockPath, m_lockWait);
    CrontabTable table = CrontabTable::Parse(ReadTable());
    // Returns false without writing when the name is taken.
    if (table.FindLast(newName))
        return false;
    table.segments.push_back({true, true, {}, std::move(named)});
    WriteTable(table.Format());
    return true;
}

bool CCrontabTaskStore::Remove(const std::string& name)
{
    CheckScheduler();
    CLock lock(m_lockPath, m_lockWait);
    CrontabTable table = CrontabTable::Parse(ReadTable());
    auto at = table.FindLast(name);
    if (!at)
        return false;
    // Only the last block of that name goes; an earlier duplicate stays.
    table.segments.erase(table.segments.begin() + static_cast<std::ptrdiff_t>(*at));
    WriteTable(table.Format());
    return true;
}

bool CCrontabTaskStore::Rename(const std::string& oldName, const std::string& newName)
{
    CheckScheduler();
    CLock lock(m_lockPath, m_lockWait);
    CrontabTable table = CrontabTable::Parse(ReadTable());
    auto at = table.FindLast(oldName);
    // An empty new name or one already in use refuses the rename without writing.
    if (!at || newName.empty() || table.FindLast(newName)) {
        LogPrintf(LOG_ERRORS, "crontab: task not renamed (missing, or the new name exists)\n");
        return false;
    }
    auto& segment = table.segments[*at];
    segment.item.name = newName;
    segment.changed = true;
    // Checks the renamed item before anything is written; a throw here leaves the crontab
    // unchanged.
    FormatTaskBlock(segment.item);
    WriteTable(table.Format());
    return true;
}
