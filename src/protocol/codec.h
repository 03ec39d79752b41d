#pragma once

// Reading and writing the fields of one message. Every message lists its
// fields once, in a member template io(); run with a FieldReader that list
// parses a payload, run with a FieldWriter it encodes one, so the two
// directions cannot drift apart.
//
// Reading is as lenient as the peers have always been: a missing field is
// empty, a number that does not read is 0, control characters are taken out
// of free text. Each such mending is recorded as a Repair. What no reading
// can mend (a control character in an id, code or number, a frame that is
// not valid UTF-8 or longer than a frame can be) is a ParseError naming the
// field.

#include "chess/movetext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::protocol {

// The longest frame text the client passes on, counted in characters,
// which are the Windows-1252 bytes of the wire.
inline constexpr std::size_t kMaxFrameText = 8191;
// The longest frame text the client sends.
inline constexpr std::size_t kMaxSendText = 4096;

struct Repair {
    int field = 0; // 1-based; 0 for the frame as a whole
    std::string name;
    std::string what;
    bool operator==(const Repair&) const = default;
};

struct ParseError {
    std::string code;
    int field = 0;
    std::string name;
    std::string what;
    // "ZUG field 2 (to): ..."
    std::string message() const;
    bool operator==(const ParseError&) const = default;
};

template <class T> struct Parsed {
    std::optional<T> value;
    std::vector<Repair> repairs;
    std::optional<ParseError> error;

    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
};

// The command and payload of a frame text. Leading characters below 33 are
// taken off (a repair, as the dispatcher has always done); a text shorter
// than a command, longer than kMaxFrameText characters, with a NUL or not
// valid UTF-8 is an error.
struct FrameText {
    std::string code;
    std::string payload;
};
Parsed<FrameText> SplitFrame(std::string_view text);

class FieldReader {
public:
    static constexpr bool kReading = true;

    FieldReader(std::string_view code, std::string_view payload, char separator = ';')
        : m_code(code), m_text(payload), m_sep(separator)
    {}

    // A free text field: escapes removed; control characters and a trailing
    // backslash are taken out (repairs).
    void text(const char* name, std::string& value);
    // A free text field that keeps line breaks (a mail body): only NUL and
    // the other C0 controls but CR, LF and TAB are taken out.
    void multiline(const char* name, std::string& value);
    // Like text, blanks around it removed.
    void trimmed(const char* name, std::string& value);
    // An id, nickname or code: trimmed; a control character is an error.
    void id(const char* name, std::string& value);
    // A number: trimmed; empty or unreadable is 0 (unreadable is a repair).
    void number(const char* name, int& value);
    void number(const char* name, std::int64_t& value);
    // A number whose field may be empty (nullopt).
    void optNumber(const char* name, std::optional<int>& value);
    // A flag: true exactly when the field is `on`; `off` is what a writer
    // puts for false.
    void flag(const char* name, bool& value, std::string_view on = "1", std::string_view off = "");
    // A one-character code; an empty field is `empty`.
    void letter(const char* name, char& value, char empty = ' ');
    // A one-character code glued to the next field (no separator after it).
    void prefix(const char* name, char& value);
    // A text of fixed width, padded with blanks, glued to what follows.
    void padded(const char* name, std::string& value, int width);
    // A five-character move code; an unreadable one is an error.
    void moveCode(const char* name, chess::MoveCode& value);
    // A five-character move code glued to what follows.
    void movePrefix(const char* name, chess::MoveCode& value);
    // Everything that is left, as it stands (no escapes removed).
    void rest(const char* name, std::string& value);
    // Every field that is left, escapes removed, control characters taken
    // out.
    void list(const char* name, std::vector<std::string>& values);
    // The end of a message whose fields are each followed by the separator.
    void terminated() { done(); }
    // The end of a message: fields beyond the known ones are a repair.
    void done();
    // Whether optional trailing fields follow: reading, when any is left;
    // writing, when the message has a value for one (`present`).
    bool tail(bool) const { return !atEnd(); }
    // Whether the text ended with a separator (lists that may or may not).
    void trailer(bool& value)
    {
        value = m_endSeen;
        m_pos = m_text.size() + 1;
    }
    // What is left of the payload, unread.
    std::string_view remaining() const
    {
        return m_pos < m_text.size() ? m_text.substr(m_pos) : std::string_view();
    }
    // True when no field is left (for optional trailing fields).
    bool atEnd() const { return m_pos >= m_text.size(); }

    bool failed() const { return m_error.has_value(); }
    std::vector<Repair> takeRepairs() { return std::move(m_repairs); }
    std::optional<ParseError> takeError() { return std::move(m_error); }
    void fail(const char* name, std::string what);
    void repair(const char* name, std::string what);

private:
    std::string raw();
    std::string nextField(const char* name);

    std::string_view m_code;
    std::string_view m_text;
    char m_sep;
    std::size_t m_pos = 0;
    int m_field = 0;
    bool m_endSeen = false; // the text ended with a separator
    std::vector<Repair> m_repairs;
    std::optional<ParseError> m_error;
};

class FieldWriter {
public:
    static constexpr bool kReading = false;

    explicit FieldWriter(std::string_view code, char separator = ';')
        : m_out(code), m_sep(separator)
    {}

    void text(const char*, const std::string& value);
    void multiline(const char*, const std::string& value);
    void trimmed(const char* name, const std::string& value) { text(name, value); }
    void id(const char* name, const std::string& value) { text(name, value); }
    void number(const char*, int value);
    void number(const char*, std::int64_t value);
    void optNumber(const char*, const std::optional<int>& value);
    void flag(const char*, bool value, std::string_view on = "1", std::string_view off = "");
    void letter(const char*, char value, char empty = ' ');
    void prefix(const char*, char value);
    void padded(const char*, const std::string& value, int width);
    void moveCode(const char*, const chess::MoveCode& value);
    void movePrefix(const char*, const chess::MoveCode& value);
    void rest(const char*, const std::string& value);
    void list(const char*, const std::vector<std::string>& values);
    void terminated() { m_out.push_back(m_sep); }
    void done() {}
    bool tail(bool present) const { return present; }
    void trailer(bool value)
    {
        if (value) m_out.push_back(m_sep);
    }

    std::string take() { return std::move(m_out); }

private:
    void sep();

    std::string m_out;
    char m_sep;
    bool m_first = true;
};

// Runs a message's field list over a payload.
template <class T> Parsed<T> parseMessage(std::string_view code, std::string_view payload)
{
    Parsed<T> result;
    T value{};
    FieldReader reader(code, payload);
    value.io(reader);
    result.repairs = reader.takeRepairs();
    if (reader.failed())
        result.error = reader.takeError();
    else
        result.value = std::move(value);
    return result;
}

// Parses a whole frame text (command included) as message T.
template <class T> Parsed<T> parseFrameAs(std::string_view frame)
{
    Parsed<FrameText> split = SplitFrame(frame);
    if (!split) return {std::nullopt, std::move(split.repairs), std::move(split.error)};
    if (split->code != T::kCode)
        return {std::nullopt, std::move(split.repairs),
                ParseError{split->code, 0, {}, "not a " + std::string(T::kCode) + " frame"}};
    Parsed<T> r = parseMessage<T>(T::kCode, split->payload);
    r.repairs.insert(r.repairs.begin(), split.repairs.begin(), split.repairs.end());
    return r;
}

template <class T> std::string encodeMessage(const T& message)
{
    FieldWriter writer(T::kCode);
    const_cast<T&>(message).io(writer);
    return writer.take();
}

} // namespace qv::protocol
