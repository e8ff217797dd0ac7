// Reading report templates from their JSON files.
#include "report_template.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvane {

namespace {

using TemplateResult = Result<std::shared_ptr<ReportTemplate>>;

// Pairs a band kind with its spelling in the JSON "kind" key.
struct BandKindName {
    ReportBandKind kind;
    const char* name;
};
// readBand compares these spellings exactly, case included, so "pageheader" is an unknown kind. A
// kind missing from this table can't be read from a file.
const BandKindName kBandKinds[] = {
    {ReportBandKind::Title, "title"},
    {ReportBandKind::PageHeader, "pageHeader"},
    {ReportBandKind::ColumnHeader, "columnHeader"},
    {ReportBandKind::GroupHeader, "groupHeader"},
    {ReportBandKind::Detail, "detail"},
    {ReportBandKind::GroupFooter, "groupFooter"},
    {ReportBandKind::Summary, "summary"},
    {ReportBandKind::PageFooter, "pageFooter"},
    {ReportBandKind::Child, "child"},
};

// Paper sizes in millimetres, portrait.
QSizeF paperSize(const QString& name, bool& known) {
    // Assume a match and take it back at the end, so each size can return at once. The size
    // returned for an unknown name is a placeholder; the caller must test known before using it.
    known = true;
    if (name.compare(u"A4", Qt::CaseInsensitive) == 0) return {210, 297};
    if (name.compare(u"A5", Qt::CaseInsensitive) == 0) return {148, 210};
    if (name.compare(u"A3", Qt::CaseInsensitive) == 0) return {297, 420};
    if (name.compare(u"Letter", Qt::CaseInsensitive) == 0) return {215.9, 279.4};
    if (name.compare(u"Legal", Qt::CaseInsensitive) == 0) return {215.9, 355.6};
    known = false;
    return {};
}

// Fills one ReportTemplate from a JSON object, checking values as it stores them. The first
// failure stops the reading, and each level puts its own place in front of the message: the object
// within the band, then the band within the template.
class Reader {
public:
    explicit Reader(ReportTemplate& t) : m_t(t) {}

    // On failure the template is left partly filled, so the caller has to discard it.
    Status read(const QJsonObject& root) {
        // A missing, non-numeric or fractional format becomes 0 and is refused by the test below.
        // Versions 1 to kReportFormatVersion are accepted.
        const int version = root.value(u"format").toInt(0);
        if (version < 1)
            return Status::failure(QStringLiteral("no \"format\" version (this program reads %1)")
                                       .arg(kReportFormatVersion));
        if (version > kReportFormatVersion)
            return Status::failure(QStringLiteral("format %1 is newer than this program reads (%2)")
                                       .arg(version)
                                       .arg(kReportFormatVersion));
        // The page comes before the bands because readBand and readObject check heights and boxes
        // against its size and margins.
        if (const Status s = readPage(root.value(u"page").toObject()); !s) return s;
        const QString direction = root.value(u"direction").toString(QStringLiteral("ltr"));
        if (direction != u"ltr" && direction != u"rtl")
            return Status::failure(QStringLiteral("direction must be \"ltr\" or \"rtl\""));
        m_t.rightToLeft = direction == u"rtl";
        readFont(root.value(u"font").toObject(), m_t.font);
        // A missing dataset keeps the value the template already had, while a missing dateFormat
        // becomes empty.
        m_t.dataset = root.value(u"dataset").toString(m_t.dataset);
        m_t.dateFormat = root.value(u"dateFormat").toString();
        const QJsonArray bands = root.value(u"bands").toArray();
        if (bands.isEmpty()) return Status::failure(QStringLiteral("no bands"));
        for (qsizetype i = 0; i < bands.size(); ++i) {
            const QJsonObject b = bands[i].toObject();
            // Bands are counted from 1 in messages. A band without a name is shown by its kind.
            const QString where = QStringLiteral("band %1 (%2)")
                                      .arg(i + 1)
                                      .arg(b.value(u"name").toString(b.value(u"kind").toString()));
            // readBand appends the band to m_t.bands itself, so file order is kept.
            if (const Status s = readBand(b); !s)
                return Status::failure(where + QStringLiteral(": ") + s.error());
        }
        // Screens and child bands address bands by name: a name names one band.
        for (size_t i = 0; i < m_t.bands.size(); ++i)
            for (size_t j = i + 1; j < m_t.bands.size(); ++j)
                if (m_t.bands[i].name.compare(m_t.bands[j].name, Qt::CaseInsensitive) == 0)
                    return Status::failure(
                        QStringLiteral("two bands are named \"%1\"").arg(m_t.bands[j].name));
        // Parents are resolved only after all bands are read, so a child may name a parent that
        // comes later in the file. The names are already known to be unique here, so each lookup
        // has one possible answer.
        for (const ReportBand& b : m_t.bands) {
            if (b.kind != ReportBandKind::Child) continue;
            // A child follows its parent, which may be a child itself; the chain must end at a
            // band that is not a child.
            const ReportBand* at = &b;
            for (size_t steps = 0; at && at->kind == ReportBandKind::Child; ++steps) {
                // A chain without a loop can't have more children than there are bands, so a
                // longer walk must be going round. With two bands that name each other as parent,
                // steps 0, 1 and 2 pass and step 3 fails.
                if (steps > m_t.bands.size())
                    return Status::failure(
                        QStringLiteral("band %1: its parents lead back to it").arg(b.name));
                // The lookup ignores case, as the duplicate check above does.
                const ReportBand* parent = m_t.band(at->parent);
                if (!parent)
                    return Status::failure(
                        QStringLiteral("band %1: no parent band \"%2\"").arg(at->name, at->parent));
                at = parent;
            }
        }
        return {};
    }

private:
    // Needs to succeed before any band is read. "size" is either a [width, height] array or a
    // paper name; when it is missing, A4 is used.
    Status readPage(const QJsonObject& page) {
        const QJsonValue size = page.value(u"size");
        if (size.isArray()) {
            const QJsonArray wh = size.toArray();
            // A missing entry in a short array reads as 0, which the minimum size below refuses.
            m_t.pageSize = QSizeF(wh.at(0).toDouble(), wh.at(1).toDouble());
        } else {
            bool known = false;
            m_t.pageSize = paperSize(size.toString(QStringLiteral("A4")), known);
            if (!known)
                return Status::failure(
                    QStringLiteral("unknown page size \"%1\"").arg(size.toString()));
        }
        // Swaps the sides, so A4 becomes 297 x 210. This applies to a size given as an array too.
        // It has to happen before the margins are checked, since they are measured against the
        // turned page.
        if (page.value(u"orientation").toString() == u"landscape")
            m_t.pageSize = m_t.pageSize.transposed();
        // Paper from 2 cm to 2 m a side.
        if (m_t.pageSize.width() < 20 || m_t.pageSize.height() < 20)
            return Status::failure(QStringLiteral("page too small"));
        if (m_t.pageSize.width() > 2000 || m_t.pageSize.height() > 2000)
            return Status::failure(QStringLiteral("page too large"));
        // The order is left, top, right, bottom. An array without exactly four entries is ignored
        // and the template's existing margins stay.
        const QJsonArray m = page.value(u"margins").toArray();
        if (m.size() == 4)
            m_t.margins =
                QMarginsF(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble());
        if (m_t.margins.left() < 0 || m_t.margins.top() < 0 || m_t.margins.right() < 0 ||
            m_t.margins.bottom() < 0)
            return Status::failure(QStringLiteral("negative margins"));
        // A remainder of exactly zero is refused as well: on A4 portrait, top 150 and bottom 147
        // leave 297 - 297 = 0.
        if (m_t.contentWidth() <= 0 ||
            m_t.pageSize.height() - m_t.margins.top() - m_t.margins.bottom() <= 0)
            return Status::failure(QStringLiteral("margins leave no room"));
        return {};
    }

    // Overwrites only the keys present in the JSON. Without the contains tests a missing key would
    // replace the existing value with empty text, 0 or false.
    static void readFont(const QJsonObject& f, ReportFont& font) {
        if (f.contains(u"family")) font.family = f.value(u"family").toString();
        if (f.contains(u"size")) font.size = f.value(u"size").toDouble();
        if (f.contains(u"bold")) font.bold = f.value(u"bold").toBool();
        if (f.contains(u"italic")) font.italic = f.value(u"italic").toBool();
    }

    // Parses the text under key into an expression; a missing key is parsed as empty text. All
    // expressions and object texts of a template are parsed with the same m_t.aggregates. The
    // target changes only on success, and the key name leads the error message.
    Status expression(const QJsonObject& o, QStringView key, ReportExpression& into) {
        const QString text = o.value(key).toString();
        Result<ReportExpression> e = ReportExpression::parse(text, m_t.aggregates);
        if (!e) return Status::failure(key.toString() + QStringLiteral(" ") + e.error());
        into = std::move(e.value());
        return {};
    }

    // The band is built in a local and appended as the last step, so a band that fails never
    // reaches m_t.bands.
    Status readBand(const QJsonObject& b) {
        ReportBand band;
        const QString kind = b.value(u"kind").toString();
        bool known = false;
        for (const BandKindName& k : kBandKinds)
            if (kind == QLatin1String(k.name)) {
                band.kind = k.kind;
                known = true;
            }
        if (!known) return Status::failure(QStringLiteral("unknown kind \"%1\"").arg(kind));
        // An unnamed band takes its kind as name. Two unnamed detail bands are therefore both
        // "detail" and fail the duplicate check in read, so at least one needs a name.
        band.name = b.value(u"name").toString(kind);
        band.parent = b.value(u"parent").toString();
        if (band.kind == ReportBandKind::Child && band.parent.isEmpty())
            return Status::failure(QStringLiteral("a child band needs a parent"));
        // A missing height is 0, which is allowed, but then the objects in the band must have no
        // extent below its top either.
        band.height = b.value(u"height").toDouble();
        if (band.height < 0) return Status::failure(QStringLiteral("negative height"));
        if (band.height > m_t.pageSize.height())
            return Status::failure(QStringLiteral("taller than the page"));
        if (const Status s = expression(b, u"visible", band.visible); !s) return s;
        if (const Status s = expression(b, u"condition", band.condition); !s) return s;
        // The condition is kept as written beside its parsed form.
        band.conditionSource = b.value(u"condition").toString();
        if (band.kind == ReportBandKind::GroupHeader && band.condition.isEmpty())
            return Status::failure(QStringLiteral("a group header needs a condition"));
        band.startNewPage = b.value(u"startNewPage").toBool();
        const QJsonArray objects = b.value(u"objects").toArray();
        for (qsizetype i = 0; i < objects.size(); ++i) {
            ReportObject o;
            const QJsonObject j = objects[i].toObject();
            if (const Status s = readObject(j, o); !s)
                return Status::failure(
                    QStringLiteral("object %1 (%2): ")
                        .arg(i + 1)
                        .arg(j.value(u"name").toString(j.value(u"text").toString())) +
                    s.error());
            // The small tolerance absorbs floating-point rounding: y 0.1 plus height 0.2 comes out
            // slightly above 0.3 and must still fit a band of height 0.3.
            if (o.box.bottom() > band.height + 0.001)
                return Status::failure(
                    QStringLiteral("object %1 reaches below the band").arg(i + 1));
            band.objects.push_back(std::move(o));
        }
        m_t.bands.push_back(std::move(band));
        return {};
    }

    // Fills o from one entry of a band's "objects". The checks here cover the object's own values
    // and the page width; the fit within the band's height is checked by readBand, which knows the
    // band.
    Status readObject(const QJsonObject& j, ReportObject& o) {
        const QString type = j.value(u"type").toString(QStringLiteral("text"));
        if (type == u"text")
            o.kind = ReportObject::Text;
        else if (type == u"line")
            o.kind = ReportObject::Line;
        else if (type == u"rect")
            o.kind = ReportObject::Rect;
        else if (type == u"image")
            o.kind = ReportObject::Image;
        else
            return Status::failure(QStringLiteral("unknown type \"%1\"").arg(type));
        o.name = j.value(u"name").toString();
        o.tag = j.value(u"tag").toInt();
        const QJsonArray box = j.value(u"box").toArray();
        if (box.size() != 4)
            return Status::failure(QStringLiteral("\"box\" must be [x, y, width, height]"));
        o.box = QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble());
        if (o.box.width() < 0 || o.box.height() < 0 || o.box.x() < 0 || o.box.y() < 0)
            return Status::failure(QStringLiteral("negative box"));
        // Tests the right edge, x plus width, not the width alone. With a content width of 190, a
        // box at x 100 and width 95 ends at 195 and is refused.
        if (o.box.right() > m_t.contentWidth() + 0.001)
            return Status::failure(QStringLiteral("box wider than the page"));
        o.source = j.value(u"text").toString();
        // The text is parsed for every object type, so a malformed "text" fails a line or an image
        // too. The source is kept next to the parsed form.
        Result<ReportTextTemplate> text = ReportTextTemplate::parse(o.source, m_t.aggregates);
        if (!text) return Status::failure(text.error());
        o.text = std::move(text.value());
        o.format = j.value(u"format").toString();
        const QString align = j.value(u"align").toString(QStringLiteral("leading"));
        if (align == u"leading")
            o.align = ReportAlign::Leading;
        else if (align == u"center")
            o.align = ReportAlign::Center;
        else if (align == u"trailing")
            o.align = ReportAlign::Trailing;
        else
            return Status::failure(QStringLiteral("unknown align \"%1\"").arg(align));
        o.wrap = j.value(u"wrap").toBool();
        // Only the object's own font keys are applied; the template's font is not merged in at
        // this point.
        readFont(j.value(u"font").toObject(), o.font);
        o.frame = j.value(u"frame").toString();
        o.fill = j.value(u"fill").toString();
        o.image = j.value(u"image").toString();
        if (o.kind == ReportObject::Image && o.image.isEmpty())
            return Status::failure(QStringLiteral("an image needs a file"));
        if (o.image.contains(u"..") || o.image.startsWith(u'/'))
            return Status::failure(QStringLiteral("an image must be in the template's folder"));
        return expression(j, u"visible", o.visible);
    }

    // Held by reference, so the template must outlive the reader.
    ReportTemplate& m_t;
};

}  // namespace

// Returns the first band of this kind in file order, or null if there is none. Kinds can repeat,
// so use groupHeaders() to get every group header. The pointer leads into bands; don't keep it
// while bands are added or removed.
ReportBand* ReportTemplate::band(ReportBandKind kind) {
    for (ReportBand& b : bands)
        if (b.kind == kind) return &b;
    return nullptr;
}

// Ignores case and returns null for an unknown name. The same limit on keeping the pointer
// applies.
ReportBand* ReportTemplate::band(const QString& name) {
    for (ReportBand& b : bands)
        if (b.name.compare(name, Qt::CaseInsensitive) == 0) return &b;
    return nullptr;
}

// Headers come in the order they stand in bands. The pointers refer to the template's own bands
// and must not outlive it.
std::vector<const ReportBand*> ReportTemplate::groupHeaders() const {
    std::vector<const ReportBand*> out;
    for (const ReportBand& b : bands)
        if (b.kind == ReportBandKind::GroupHeader) out.push_back(&b);
    return out;
}

// Parses and validates a template held in memory. The name is stored in the template and starts
// the error messages. The folder is not set here.
TemplateResult parseReportTemplate(const QByteArray& json, const QString& name) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull())
        return TemplateResult::failure(
            QStringLiteral("%1: %2 at %3").arg(name, error.errorString()).arg(error.offset));
    if (!doc.isObject()) return TemplateResult::failure(name + QStringLiteral(": not an object"));
    auto t = std::make_shared<ReportTemplate>();
    t->name = name;
    // A failed read drops the partly filled template along with t, so callers see either a fully
    // read template or an error.
    if (const Status s = Reader(*t).read(doc.object()); !s)
        return TemplateResult::failure(name + QStringLiteral(": ") + s.error());
    return t;
}

// Reads a template file of up to 8 MiB; the size is tested before the content is loaded. Failures
// to open or an excessive size are reported with the full path, parsing failures with the template
// name.
TemplateResult loadReportTemplate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TemplateResult::failure(path + QStringLiteral(": ") + file.errorString());
    // A template is a page of text; anything far larger is not one.
    if (file.size() > 8 * 1024 * 1024)
        return TemplateResult::failure(path + QStringLiteral(": too large for a template"));
    // The name is the file name without its last suffix: "invoice.v2.json" gives "invoice.v2".
    TemplateResult t = parseReportTemplate(file.readAll(), QFileInfo(path).completeBaseName());
    // Only a template loaded from a file gets its folder here, as an absolute path, so it doesn't
    // depend on a later change of working directory.
    if (t) (*t)->folder = QFileInfo(path).absolutePath();
    return t;
}

}  // namespace quorvane
