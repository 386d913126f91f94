/*
 * Writes a configuration record as a JSON profile and reads one back, refusing anything that does
 * not fit. Reading goes from the JSON parser to the top-level fields and then to the ports, and
 * stops at the first problem. The checks share one reader object, which looks up values, holds the
 * error and works out its line. Each check returns false on failure, so the refusal passes
 * straight up to parseProfile(), which hands out the error and no record.
 */
#include "ProfileDocument.h"

#include "RouterWords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

namespace kt9 {

namespace {

const char* boolText(bool value) {
    return value ? "true" : "false";
}

QString portKey(size_t port) {
    return QString::fromLatin1(kPortNames[port]).toLower();
}

int lineAt(const QByteArray& text, qsizetype offset) {
    return int(text.first(std::clamp<qsizetype>(offset, 0, text.size())).count('\n')) + 1;
}

// Reports errors with the line of the field concerned. QJsonDocument keeps
// no positions, so the field is found again in the text by its key, path
// element by path element, each searched after the one before.
class ProfileReader {
  public:
    explicit ProfileReader(const QByteArray& text) : m_text(text) {}

    // The false it returns lets a caller record the error and give up in one statement.
    bool fail(const QStringList& path, const QString& message) {
        m_error.field = path.join(u'.');
        m_error.message = message;
        m_error.line = lineOf(path);
        return false;
    }

    [[nodiscard]] const ProfileError& error() const { return m_error; }

    // Refuses keys outside `allowed`.
    bool onlyKnownKeys(const QJsonObject& object, const QStringList& path,
                       const QStringList& allowed) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allowed.contains(it.key()))
                return fail(path + QStringList{it.key()},
                            QStringLiteral("unknown field; the fields here are %1")
                                .arg(allowed.join(QStringLiteral(", "))));
        }
        return true;
    }

    bool boolean(const QJsonObject& object, const QStringList& path, bool& out) {
        // The last path element is also the key looked up, so the path must not be empty, and
        // object must be the one that the rest of the path leads to. On failure out is left as it
        // was.
        const QJsonValue value = object.value(path.last());
        if (value.isUndefined())
            return missing(path);
        if (!value.isBool())
            return fail(path, QStringLiteral("must be true or false"));
        out = value.toBool();
        return true;
    }

    bool integer(const QJsonObject& object, const QStringList& path, qint64& out) {
        const QJsonValue value = object.value(path.last());
        if (value.isUndefined())
            return missing(path);
        // The fallback -0.5 is not whole, so a value that is no number cannot pass as one. 9600
        // survives the trip through qint64 unchanged, while 1.5 comes back as 1 and is refused.
        const double number = value.toDouble(-0.5);
        if (!value.isDouble() || number != double(qint64(number)))
            return fail(path, QStringLiteral("must be a whole number"));
        out = qint64(number);
        return true;
    }

    bool missing(const QStringList& path) {
        // The line named is the one of the object that lacks the field.
        m_error.field = path.join(u'.');
        m_error.message = QStringLiteral("missing");
        m_error.line = lineOf(path.first(path.size() - 1));
        return false;
    }

  private:
    int lineOf(const QStringList& path) const {
        qsizetype offset = 0;
        qsizetype found = -1;
        for (const QString& key : path) {
            // The quotes belong to the search, so a key is not found inside a longer one.
            const QByteArray quoted = '"' + key.toUtf8() + '"';
            const qsizetype at = m_text.indexOf(quoted, offset);
            if (at < 0)
                break;
            found = at;
            offset = at + quoted.size();
        }
        // When a later element is not found, the line of the last one found is used. 0, meaning no
        // line, is left for a path whose first element is not in the text.
        return found < 0 ? (path.isEmpty() ? 1 : 0) : lineAt(m_text, found);
    }

    // A reference, not a copy: the text must outlive the reader.
    const QByteArray& m_text;
    ProfileError m_error;
};

// Bits are only ever added to the three masks, so the record must come in with them clear. On
// failure it may be partly filled and must not be used.
bool readPorts(ProfileReader& reader, const QJsonObject& root, bool extended,
               ConfigRecord& record) {
    const QStringList portsPath{QStringLiteral("ports")};
    const QJsonValue portsValue = root.value(portsPath.first());
    if (portsValue.isUndefined())
        return reader.missing(portsPath);
    if (!portsValue.isObject())
        return reader.fail(portsPath, QStringLiteral("must be an object with usb, com1, com2 "
                                                     "and com3"));
    const QJsonObject ports = portsValue.toObject();
    QStringList portKeys;
    for (size_t port = 0; port < kPortNames.size(); ++port)
        portKeys << portKey(port);
    if (!reader.onlyKnownKeys(ports, portsPath, portKeys))
        return false;

    QStringList optionKeys{QStringLiteral("rts"), QStringLiteral("dtr")};
    // In a short record listenOnly is not among the known keys, so it is refused as an unknown
    // field.
    if (extended)
        optionKeys << QStringLiteral("listenOnly");
    for (size_t port = 0; port < kPortNames.size(); ++port) {
        const QStringList path = portsPath + QStringList{portKey(port)};
        const QJsonValue value = ports.value(path.last());
        // A port left out is an error, not a port with its options off.
        if (value.isUndefined())
            return reader.missing(path);
        if (!value.isObject())
            return reader.fail(path, QStringLiteral("must be an object with %1")
                                         .arg(optionKeys.join(QStringLiteral(", "))));
        const QJsonObject options = value.toObject();
        if (!reader.onlyKnownKeys(options, path, optionKeys))
            return false;
        const quint8 bit = kPortBits[port];
        bool on = false;
        if (!reader.boolean(options, path + QStringList{QStringLiteral("rts")}, on))
            return false;
        record.rtsMask |= on ? bit : 0;
        if (!reader.boolean(options, path + QStringList{QStringLiteral("dtr")}, on))
            return false;
        record.dtrMask |= on ? bit : 0;
        if (extended) {
            if (!reader.boolean(options, path + QStringList{QStringLiteral("listenOnly")}, on))
                return false;
            record.listenMask |= on ? bit : 0;
        }
    }
    return true;
}

bool readProfile(ProfileReader& reader, const QJsonObject& root, ConfigRecord& record) {
    const auto key = [](const char* name) { return QStringList{QLatin1String(name)}; };

    // toString() gives an empty text for an absent field and for one that is not a string;
    // contains() then tells "missing" from "wrong". The format and version come before the other
    // fields, so a document of another kind is refused for that and not for some unknown field.
    if (root.value(QLatin1String("format")).toString() != QLatin1String(kProfileFormat))
        return root.contains(QLatin1String("format"))
                   ? reader.fail(
                         key("format"),
                         QStringLiteral("must be \"%1\"").arg(QLatin1String(kProfileFormat)))
                   : reader.missing(key("format"));
    qint64 version = 0;
    if (!reader.integer(root, key("version"), version))
        return false;
    if (version != kProfileVersion)
        return reader.fail(key("version"),
                           QStringLiteral("version %1 is not known; this program reads version %2")
                               .arg(version)
                               .arg(kProfileVersion));

    const QString kind = root.value(QLatin1String("record")).toString();
    if (kind != QLatin1String("extended") && kind != QLatin1String("short"))
        return root.contains(QLatin1String("record"))
                   ? reader.fail(key("record"), QStringLiteral("must be \"extended\" or \"short\""))
                   : reader.missing(key("record"));
    record.extended = kind == QLatin1String("extended");

    QStringList allowed{QStringLiteral("format"), QStringLiteral("version"),
                        QStringLiteral("record"), QStringLiteral("baud"), QStringLiteral("ports")};
    // The permitted fields depend on the record kind, so the kind has to be read before unknown
    // fields are looked for.
    if (record.extended)
        allowed << QStringLiteral("stopBits") << QStringLiteral("isolated");
    if (!reader.onlyKnownKeys(root, {}, allowed))
        return false;

    qint64 baud = 0;
    // A "baud": null, as profileDocument() writes for an unknown rate index, is refused here
    // because null is not a number.
    if (!reader.integer(root, key("baud"), baud))
        return false;
    const auto rate = rateIndexOf(baud);
    if (!rate)
        return reader.fail(key("baud"),
                           QStringLiteral("%1 is not one of %2").arg(baud).arg(speedList()));
    record.rateIndex = *rate;

    if (record.extended) {
        qint64 stopBits = 0;
        if (!reader.integer(root, key("stopBits"), stopBits))
            return false;
        if (stopBits != 1 && stopBits != 2)
            return reader.fail(key("stopBits"), QStringLiteral("must be 1 or 2"));
        // The record holds one less than the document: 1 stop bit is stored as 0, and 2 as 1.
        // profileDocument() adds the one again.
        record.stopBits = quint8(stopBits - 1);
        if (!reader.boolean(root, key("isolated"), record.isolated))
            return false;
    }
    // COM3 isolated and listening only is read as it stands: a router can
    // hold it, and whether it may be sent depends on what the router holds.
    return readPorts(reader, root, record.extended, record);
}

} // namespace

QString ProfileError::text() const {
    QStringList parts;
    if (line > 0)
        parts << QStringLiteral("line %1").arg(line);
    if (!field.isEmpty())
        parts << QStringLiteral("field %1").arg(field);
    // Both texts go into a single arg() call, so a "%1" inside a field name from the document is
    // not taken for a placeholder.
    return parts.isEmpty()
               ? message
               : QStringLiteral("%1: %2").arg(parts.join(QStringLiteral(", ")), message);
}

// Put together as text, which keeps the fields in the order written here; a QJsonObject would sort
// them by key. Nothing needs escaping, since the values are numbers, fixed words and port names.
QByteArray profileDocument(const ConfigRecord& record) {
    QByteArray out;
    const auto speed = speedOf(record.rateIndex);
    out += "{\n";
    out += "  \"format\": \"" + QByteArray(kProfileFormat) + "\",\n";
    out += "  \"version\": " + QByteArray::number(kProfileVersion) + ",\n";
    out += "  \"record\": \"" + QByteArray(record.extended ? "extended" : "short") + "\",\n";
    out += "  \"baud\": " + (speed ? QByteArray::number(*speed) : QByteArray("null")) + ",\n";
    if (record.extended) {
        out += "  \"stopBits\": " + QByteArray::number(record.stopBits + 1) + ",\n";
        out += "  \"isolated\": " + QByteArray(boolText(record.isolated)) + ",\n";
    }
    out += "  \"ports\": {\n";
    for (size_t port = 0; port < kPortNames.size(); ++port) {
        const quint8 bit = kPortBits[port];
        out += "    \"" + portKey(port).toLatin1() +
               "\": {\"rts\": " + boolText(record.rtsMask & bit) +
               ", \"dtr\": " + boolText(record.dtrMask & bit);
        if (record.extended)
            out += QByteArray(", \"listenOnly\": ") + boolText(record.listenMask & bit);
        // JSON allows no comma after the last member, so the last port ends without one.
        out += port + 1 < kPortNames.size() ? "},\n" : "}\n";
    }
    out += "  }\n}\n";
    return out;
}

std::optional<ConfigRecord> parseProfile(const QByteArray& text, ProfileError* error) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The caller may pass a null error when the reason does not matter. On success the error
        // is not touched.
        if (error)
            *error = {lineAt(text, parseError.offset), {}, parseError.errorString()};
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = {1, {}, QStringLiteral("the document must be one JSON object")};
        return std::nullopt;
    }
    ProfileReader reader(text);
    // A fresh record for each call, handed out only once every check has passed, so a caller does
    // not see a half-read one.
    ConfigRecord record;
    if (!readProfile(reader, document.object(), record)) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return record;
}

} // namespace kt9
