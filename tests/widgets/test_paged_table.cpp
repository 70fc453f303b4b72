#include "shell/ShellResources.h"
#include "table/PastedTable.h"
#include "widgets/PagedTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTest>
#include <QToolTip>

// The result table's column titles as the program draws them, style sheet and
// all: a title longer than its column keeps its start and ends inside the
// column's padding; hovering shows it whole.
class TestPagedTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void longTitlesStayInsideTheirColumns();

private:
    // The header's own (protected) preparation of a section's drawing.
    struct Peek : QHeaderView {
        using QHeaderView::initStyleOptionForIndex;
    };
    static constexpr void (QHeaderView::*labelOf)(QStyleOptionHeader*,
                                                  int) const = &Peek::initStyleOptionForIndex;

    // Pixels darker than the header's background in columns [from, to) of the
    // header's image.
    static int inkBetween(const QImage& image, int from, int to);
};

void TestPagedTable::initTestCase()
{
    applyShellLook();
}

int TestPagedTable::inkBetween(const QImage& image, int from, int to)
{
    int ink = 0;
    for (int x = std::max(from, 0); x < std::min(to, image.width()); ++x)
        for (int y = 0; y < image.height(); ++y)
            ink += qGray(image.pixel(x, y)) < 160;
    return ink;
}

void TestPagedTable::longTitlesStayInsideTheirColumns()
{
    const QStringList titles = {QStringLiteral("姓名"), QStringLiteral("毕业学校及所学专业的完整名称"),
                                QStringLiteral("Contact telephone number (mobile)"), QStringLiteral("备注")};
    PastedTable table = ParsePastedTable(titles.join(QLatin1Char('\t'))
                                         + QStringLiteral("\n张三\t江城财经学院会计学\t13800000001\t无\n"));
    PagedTable widget;
    widget.resize(640, 300);
    widget.setTable(&table);
    widget.setShownRows({0});
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    QHeaderView* header = widget.view()->horizontalHeader();
    QCOMPARE(header->count(), 4);
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The long titles really are too wide for their columns.
    QVERIFY(metrics.horizontalAdvance(titles[1]) > header->sectionSize(1));
    QVERIFY(metrics.horizontalAdvance(titles[2]) > header->sectionSize(2));

    const QImage image = header->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (int c = 0; c < header->count(); ++c) {
        // What the header hands the style to draw in the section.
        QStyleOptionHeader option;
        (header->*labelOf)(&option, c);
        option.rect = QRect(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height());
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        QVERIFY2(metrics.horizontalAdvance(option.text) <= label.width(),
                 qPrintable(option.text + QStringLiteral(" does not fit")));
        QVERIFY(option.text.startsWith(titles[c].left(1)));
        QCOMPARE(option.text == titles[c], metrics.horizontalAdvance(titles[c]) <= label.width());
        if (option.text != titles[c])
            QVERIFY2(option.text.endsWith(QChar(0x2026)), qPrintable(option.text));
        // And the title is drawn there.
        QVERIFY2(inkBetween(image, int(label.left() * ratio), int(label.right() * ratio)) > 0,
                 qPrintable(titles[c]));
    }

    // Hovering over a shortened title shows it whole.
    const QPoint over(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
    QHelpEvent hover(QEvent::ToolTip, over, header->viewport()->mapToGlobal(over));
    QApplication::sendEvent(header->viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), titles[1]);
}

QTEST_MAIN(TestPagedTable)
#include "test_paged_table.moc"
