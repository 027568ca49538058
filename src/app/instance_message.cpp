/*
 * Builds, encodes and decodes the small line-based messages between a second start and the running
 * program. Senders fill a message with set and add, which cut values down to sendable text and cap
 * the field count, then call encoded. Readers call decode, which refuses oversized, unterminated,
 * non-UTF-8, wrong-kind, newer-version or damaged input with a reason. Fields keep their order,
 * and a key may repeat.
 */
#include "app/instance_message.h"

#include <QRegularExpression>

namespace kesto {
namespace {

QByteArray headerWord(InstanceMessage::Kind kind)
{
    return kind == InstanceMessage::Kind::Request ? QByteArrayLiteral("kesto-orvelle-request")
                                                  : QByteArrayLiteral("kesto-orvelle-reply");
}

} // namespace

bool isMessageKey(const QString& text)
{
    // Lower-case letters and digits in runs joined by single hyphens: "clean-below" passes, while
    // "-x", "a--b" and an empty key fail.
    static const QRegularExpression key(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    return text.size() <= InstanceMessage::kLongestKey && key.match(text).hasMatch();
}

bool isMessageValue(const QString& text)
{
    if (text.size() > InstanceMessage::kLongestValue)
        return false;
    // Control characters, which include '\n' and '\r', and the Unicode line and paragraph
    // separators are refused so a value stays on one line; an empty value passes.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    return true;
}

bool InstanceMessage::has(const QString& key) const
{
    for (const auto& field : fields_)
        if (field.first == key)
            return true;
    return false;
}

QString InstanceMessage::value(const QString& key) const
{
    for (const auto& field : fields_)
        if (field.first == key)
            return field.second;
    return {};
}

QStringList InstanceMessage::values(const QString& key) const
{
    QStringList found;
    for (const auto& field : fields_)
        if (field.first == key)
            found.append(field.second);
    return found;
}

void InstanceMessage::set(const QString& key, const QString& value)
{
    fields_.removeIf([&key](const auto& field) { return field.first == key; });
    add(key, value);
}

void InstanceMessage::add(const QString& key, const QString& value)
{
    Q_ASSERT(isMessageKey(key));
    // What cannot travel is cut down to what can, never sent damaged.
    QString sendable = value.left(kLongestValue);
    for (QChar& c : sendable)
        if (!isMessageValue(QString(c)))
            c = QLatin1Char(' ');
    if (fields_.size() < kMostFields)
        fields_.append({key, sendable});
}

QByteArray InstanceMessage::encoded() const
{
    QByteArray bytes = headerWord(kind_) + ' ' + QByteArray::number(kVersion) + '\n';
    for (const auto& [key, value] : fields_)
        bytes += key.toUtf8() + '=' + value.toUtf8() + '\n';
    // Cutting at kLargestMessage bytes can drop the final newline, and decode refuses such bytes
    // as cut short.
    return bytes.left(kLargestMessage);
}

std::optional<InstanceMessage> InstanceMessage::decode(Kind kind, const QByteArray& bytes,
                                                       QString* problem)
{
    // Every refusal writes through problem, so it must not be null.
    const auto refuse = [problem](const QString& why) {
        *problem = why;
        return std::nullopt;
    };
    if (bytes.size() > kLargestMessage)
        return refuse(QStringLiteral("the message is longer than %1 bytes").arg(kLargestMessage));
    if (!bytes.endsWith('\n'))
        return refuse(QStringLiteral("the message is cut short"));
    const QString text = QString::fromUtf8(bytes);
    // Round-tripping catches bytes that fromUtf8 would replace rather than reject.
    if (text.toUtf8() != bytes)
        return refuse(QStringLiteral("the message is not UTF-8 text"));

    QStringList lines = text.split(QLatin1Char('\n'));
    // The endsWith check above guarantees an empty last piece to drop and at least the header
    // left.
    lines.removeLast(); // after the last newline
    const QString header = lines.takeFirst();
    const QString word = QString::fromLatin1(headerWord(kind));
    if (!header.startsWith(word + QLatin1Char(' ')))
        return refuse(QStringLiteral("the message does not start with \"%1\"").arg(word));
    bool isNumber = false;
    const int version = header.mid(word.size() + 1).toInt(&isNumber);
    if (!isNumber || version < 1)
        return refuse(QStringLiteral("the message has no version"));
    if (version > kVersion)
        return refuse(QStringLiteral("the message is of version %1; this program reads version %2")
                          .arg(version)
                          .arg(kVersion));
    if (lines.size() > kMostFields)
        return refuse(QStringLiteral("the message has more than %1 lines").arg(kMostFields));

    InstanceMessage message(kind);
    for (const QString& line : std::as_const(lines)) {
        // Only the first '=' splits, so "a=b=c" has the value "b=c"; with no '=', equals is -1 and
        // the line is refused below.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        if (equals < 0 || !isMessageKey(key) || !isMessageValue(value))
            return refuse(QStringLiteral("the message has a damaged line"));
        // Appended directly, not through add, so a line is kept exactly as written or the whole
        // message is refused.
        message.fields_.append({key, value});
    }
    return message;
}

} // namespace kesto
