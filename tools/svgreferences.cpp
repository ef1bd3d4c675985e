// SPDX-License-Identifier: MIT
// Finding what in an SVG document would reach outside it.

#include "picturepack.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace starspan::pictures {

namespace {

/// A link target that stays inside the document: a fragment, or data held in the link.
bool isInside(QStringView target)
{
    const QStringView t = target.trimmed();
    return t.startsWith(u'#') || t.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

/// The first url(...) in a style or attribute value that leaves the document, or empty.
QString outsideUrl(const QString &value)
{
    static const QRegularExpression url(QStringLiteral("url\\(\\s*['\"]?([^'\")]*)"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = url.globalMatch(value); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (!isInside(target))
            return target;
    }
    return {};
}

} // namespace

QString svgOutsideReference(const QByteArray &svg)
{
    QXmlStreamReader xml(svg);
    // A few nested entities are plain XML; an entity bomb expands far beyond this.
    xml.setEntityExpansionLimit(1 << 16);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            for (const auto &entity : xml.entityDeclarations()) {
                if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty())
                    return QStringLiteral("refers to an outside file (entity %1: \"%2\")")
                            .arg(entity.name().toString(), entity.systemId().toString());
            }
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (xml.processingInstructionTarget() == u"xml-stylesheet")
                return QStringLiteral("refers to an outside style sheet (%1)")
                        .arg(xml.processingInstructionData().toString().trimmed());
            break;
        case QXmlStreamReader::StartElement:
            if (xml.name() == u"include")
                return QStringLiteral("includes another file (%1)")
                        .arg(xml.attributes().value(QLatin1String("href")).toString());
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                const QString value = attribute.value().toString();
                if (attribute.name() == u"href" && !isInside(value) && xml.name() != u"a")
                    return QStringLiteral("refers to an outside file (%1)").arg(value);
                const QString url = outsideUrl(value);
                if (!url.isEmpty())
                    return QStringLiteral("refers to an outside file (%1)").arg(url);
            }
            break;
        case QXmlStreamReader::Characters: {
            // Style sheets: @import and url() in <style>.
            const QString text = xml.text().toString();
            if (text.contains(QLatin1String("@import"), Qt::CaseInsensitive))
                return QStringLiteral("imports an outside style sheet");
            const QString url = outsideUrl(text);
            if (!url.isEmpty())
                return QStringLiteral("refers to an outside file (%1)").arg(url);
            break;
        }
        default:
            break;
        }
    }
    if (xml.hasError())
        return xml.errorString().contains(QLatin1String("expan"), Qt::CaseInsensitive)
                ? QStringLiteral("entities expand beyond what a picture needs (%1)")
                          .arg(xml.errorString())
                : QStringLiteral("not a valid SVG document (line %1: %2)")
                          .arg(xml.lineNumber())
                          .arg(xml.errorString());
    return {};
}

} // namespace starspan::pictures
