#include "Marrowick/State/AppSettings.h"
#include "Marrowick/State/SourcesStore.h"
#include "Marrowick/Settings/SettingsView.h"
#include "Marrowick/Settings/SourceRow.h"
#include "MarrowickKit/Model/UuidText.h"

#include "State/AppStateRig.h"
#include "support/ImageDifference.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

using namespace marrowick;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList names(const SettingsView &view)
{
    QStringList shown;
    for (const SourceRow *card : view.cards())
        shown.append(card->model().name);
    return shown;
}

AnySourceConfig beszel(const QUuid &id, const QString &name)
{
    return BeszelConfig(id, name, QStringLiteral("https://hub.lab"), QStringLiteral("beszel-") + uuidText(id));
}

} // namespace

class TestSettingsView : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppStateRig> m_rig;
    QList<QUuid> m_ids;

    // Sources "A", "B", "C" in stored order, each a Beszel hub with its own stored token.
    AppState &buildWithThree()
    {
        m_rig = std::make_unique<test::AppStateRig>();
        AppState &state = m_rig->build(true);
        m_ids = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
        for (int i = 0; i < 3; ++i) {
            const AnySourceConfig source = beszel(m_ids[i], QString(QChar(char16_t(u'A' + i))));
            test::await(m_rig->credentials->setSecret(QStringLiteral("t"), *source.credentialRef()));
            state.addSource(source);
        }
        return state;
    }

private slots:
    void cleanup()
    {
        test::closeTopLevelWindows();
        m_rig.reset();
    }

    void dragRewritesTheLayoutOnly_data()
    {
        QTest::addColumn<QStringList>("layout"); // names in sourceOrder; "X" is a deleted source
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("dropBeforeCard"); // 3: below the last card
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("empty layout, last to top") << QStringList() << 2 << 0 << QStringList{"A", "B", "C"}
                                                   << QStringList{"C", "A", "B"};
        QTest::newRow("layout order, first to end") << QStringList{"B", "C"} << 0 << 3 << QStringList{"B", "C", "A"}
                                                    << QStringList{"C", "A", "B"};
        QTest::newRow("stale id skipped") << QStringList{"X", "C"} << 2 << 1 << QStringList{"C", "A", "B"}
                                          << QStringList{"C", "B", "A"};
        // Alt+Up and Alt+Down: -1 and -2 stand for the keys, not a drop position.
        QTest::newRow("Alt+Up") << QStringList() << 1 << -1 << QStringList{"A", "B", "C"} << QStringList{"B", "A", "C"};
        QTest::newRow("Alt+Down") << QStringList() << 1 << -2 << QStringList{"A", "B", "C"} << QStringList{"A", "C", "B"};
        QTest::newRow("Alt+Up at the top") << QStringList() << 0 << -1 << QStringList{"A", "B", "C"}
                                           << QStringList{"A", "B", "C"};
    }

    void dragRewritesTheLayoutOnly()
    {
        QFETCH(QStringList, layout);
        QFETCH(int, from);
        QFETCH(int, dropBeforeCard);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        AppState &state = buildWithThree();
        WidgetLayout initial;
        for (const QString &name : layout)
            initial.sourceOrder.append(name == "X" ? uuidText(QUuid::createUuid()) : uuidText(m_ids[name[0].unicode() - u'A']));
        state.setWidgetLayout(initial);
        SettingsView view(&state, {}, {});
        view.show();
        QCOMPARE(names(view), before);
        const QByteArray sourcesFile = fileBytes(m_rig->folder() + "/sources.json");

        const QList<SourceRow *> cards = view.cards();
        if (dropBeforeCard < 0) {
            QTest::keyClick(cards[from]->editButton(), dropBeforeCard == -1 ? Qt::Key_Up : Qt::Key_Down, Qt::AltModifier);
            QCOMPARE(names(view), after);
            return;
        }
        // The drop as the list receives it: the dragged card's id, over the destination.
        QWidget *panel = cards.first()->parentWidget();
        const int y = dropBeforeCard < cards.size() ? cards[dropBeforeCard]->geometry().top() + 1
                                                    : cards.last()->geometry().bottom() + 2;
        QMimeData data;
        data.setData("application/x-marrowick-source-id", uuidText(cards[from]->model().id).toLatin1());
        QDragEnterEvent enter(QPoint(40, y), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &enter);
        QDropEvent drop(QPointF(40, y), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &drop);

        QCOMPARE(names(view), after);
        // The popup orders its groups by the same layout, and the layout is stored at once.
        QStringList popupOrder;
        for (const QUuid &id : state.widgetLayout().orderedSources(state.sources()))
            popupOrder.append(QString(QChar(char16_t(u'A' + m_ids.indexOf(id)))));
        QCOMPARE(popupOrder, after);
        QCOMPARE(state.widgetLayout().sourceOrder.size(), 3);
        QCOMPARE(WidgetLayout::load(*m_rig->settings), state.widgetLayout());
        QCOMPARE(fileBytes(m_rig->folder() + "/sources.json"), sourcesFile);
    }

    // The focus then goes to the same button of the card that takes the deleted one's place,
    // or of the one before it at the end of the list, or to the first source's button: the
    // next Tab goes on from there.
    void deleteRemovesSourcesAndTheirSecrets_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("focus");
        QTest::newRow("trash button") << "trash" << QStringList{"A", "C"} << "C trash";
        QTest::newRow("Delete key") << "key" << QStringList{"A", "C"} << "C bell";
        QTest::newRow("the last card's trash button") << "last" << QStringList{"A", "B"} << "B trash";
        QTest::newRow("every card with the Delete key") << "all" << QStringList{} << "Add Your First Source";
        QTest::newRow("two positions at once") << "positions" << QStringList{"B"} << "";
        QTest::newRow("duplicate id, one card") << "duplicate" << QStringList{"A", "C"} << "C trash";
    }

    void deleteRemovesSourcesAndTheirSecrets()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, left);
        QFETCH(QString, focus);
        AppState &state = buildWithThree();
        if (how == "duplicate") {
            QList<AnySourceConfig> sources = state.sources();
            sources.append(beszel(m_ids[1], QStringLiteral("B again")));
            state.setSources(sources);
        }
        SettingsView view(&state, {}, {});
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QCOMPARE(view.cards().size(), 3);
        const auto press = [](QWidget *button, Qt::Key key) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), key);
        };
        if (how == "positions") {
            view.deleteSources({2, 0});
        } else if (how == "key") {
            press(view.cards()[1]->bellButton(), Qt::Key_Delete);
        } else if (how == "all") {
            view.cards()[0]->editButton()->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        } else {
            press(view.cards()[how == "last" ? 2 : 1]->trashButton(), Qt::Key_Space);
        }
        m_rig->clock.settle();

        QCOMPARE(names(view), left);
        QCOMPARE(state.sources().size(), left.size());
        QStringList secrets = m_rig->credentials->secrets().keys();
        QCOMPARE(secrets.size(), left.size());
        for (const AnySourceConfig &source : state.sources())
            QVERIFY(secrets.contains(*source.credentialRef()));
        QCOMPARE(view.emptyState()->isVisibleTo(&view), left.isEmpty());
        if (focus.isEmpty())
            return;
        QString focused;
        for (const SourceRow *card : view.cards()) {
            const QStringList kinds{"edit", "bell", "trash"};
            const QList<QWidget *> buttons{card->editButton(), card->bellButton(), card->trashButton()};
            if (const qsizetype at = buttons.indexOf(QApplication::focusWidget()); at >= 0)
                focused = card->model().name + " " + kinds[at];
        }
        if (auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget()); button && focused.isEmpty())
            focused = button->text();
        QCOMPARE(focused, focus);
    }

    // Held down, Delete removes the card it started on, not the ones the focus moves to next.
    void heldDeleteRemovesOneSource()
    {
        AppState &state = buildWithThree();
        SettingsView view(&state, {}, {});
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.cards()[0]->editButton()->setFocus(Qt::TabFocusReason);
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Delete);
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(QApplication::focusWidget(), &repeat);
        }
        m_rig->clock.settle();
        QCOMPARE(names(view), (QStringList{"B", "C"}));
    }

    void cardShowsStatusAgeAndError_data()
    {
        QTest::addColumn<int>("polls");        // successful polls before
        QTest::addColumn<QString>("error");    // then a failed one
        QTest::addColumn<QString>("age");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("checkDown"); // the error is a down check's reason, not a failed poll
        QTest::newRow("no poll yet") << 0 << QString() << QString() << int(ServiceStatus::unknown) << false;
        QTest::newRow("up") << 1 << QString() << "1m ago" << int(ServiceStatus::up) << false;
        QTest::newRow("failed after an older success")
            << 1 << "connection refused\nline two\nline three" << "1m ago" << int(ServiceStatus::down) << false;
        QTest::newRow("check down") << 1 << "HTTP 503" << "1m ago" << int(ServiceStatus::down) << true;
    }

    void cardShowsStatusAgeAndError()
    {
        QFETCH(int, polls);
        QFETCH(QString, error);
        QFETCH(QString, age);
        QFETCH(int, status);
        QFETCH(bool, checkDown);
        test::AppStateRig rig;
        AppState &state = rig.build();
        // Open before the polls: each result reaches the card as it arrives.
        SettingsView view(&state, {}, {});
        view.setClock([] { return Instant{66}; });
        view.show();
        const QUuid id = QUuid::createUuid();
        std::optional<Completion<Done>> held;
        if (polls == 0)
            held = rig.providers.holdNext(id);
        state.addSource(test::tcpSource(id));
        rig.clock.advance(0);
        if (!error.isEmpty()) {
            if (checkDown)
                rig.providers.downNext(id, error);
            else
                rig.providers.failNext(id, error);
            state.refreshAll();
            rig.clock.advance(0);
        }
        const SourceRow *card = view.cards().value(0);
        QVERIFY(card);
        QCOMPARE(int(card->model().status), status);
        QCOMPARE(card->ageText(), age);
        QCOMPARE(card->errorText(), error);
        if (held)
            held->complete(Done{});
        rig.clock.settle();
    }

    // A card's height follows its failure line as it comes, grows and goes while the window is
    // open: the window then matches one opened afresh over the same state.
    void cardHeightsFollowTheirContent_data()
    {
        QTest::addColumn<QString>("before"); // "up", or a failure text
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("checkDown");
        const QString twoLines = QStringLiteral("connection refused by the firewall of the rack in the attic, which "
                                                "answers every port of the address with a reset");
        QTest::newRow("an error comes") << "up" << "connection refused" << false;
        QTest::newRow("an error of two lines comes") << "up" << twoLines << false;
        QTest::newRow("an error grows to two lines") << "timed out" << twoLines << false;
        QTest::newRow("a check goes down") << "up" << "HTTP 503" << true;
        QTest::newRow("the error goes") << twoLines << "up" << false;
    }
    void cardHeightsFollowTheirContent()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, checkDown);
        AppState &state = buildWithThree();
        const auto poll = [&](const QString &outcome) {
            if (outcome == "up")
                ;
            else if (checkDown)
                m_rig->providers.downNext(m_ids[1], outcome);
            else
                m_rig->providers.failNext(m_ids[1], outcome);
            state.refreshAll();
            m_rig->clock.advance(0);
        };
        poll(before);
        SettingsView view(&state, {}, {});
        view.show();
        poll(after);

        SettingsView fresh(&state, {}, {});
        fresh.show();
        const auto geometries = [](const SettingsView &window) {
            QList<QRect> cards;
            for (const SourceRow *card : window.cards())
                cards.append(card->geometry());
            return cards;
        };
        QTRY_COMPARE(geometries(view), geometries(fresh));
        QCOMPARE(view.card(m_ids[1])->errorText(), after == "up" ? QString() : after);
    }

    void focusShowsOnTheCardsEdgeNotOverItsText()
    {
        AppState &state = buildWithThree();
        SettingsView view(&state);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        SourceRow *card = view.cards().first();
        view.cards().last()->editButton()->setFocus();
        const QImage plain = card->grab().toImage();
        card->editButton()->setFocus();
        QVERIFY(card->editButton()->hasFocus());
        const QList<QPoint> changed = test::differingPixels(plain, card->grab().toImage());
        // The texts start 12 px in; the ring stays in the outline's band.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(test::pixelsInside(changed, test::roundedArea(card->size(), 3, SourceRow::cornerRadius - 3)), 0);
    }

    // Whatever the name and the desktop's font, the window keeps its size and every card's
    // controls inside it; a cut name shows whole, as plain text, when the pointer rests on it.
    void rowControlsStayInsideTheWindow_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("name");
        const QStringList names{QStringLiteral("<b>Router</b> & the NAS in the attic rack"),
                                QStringLiteral("Supercalifragilisticexpialidocious").repeated(3),
                                QStringLiteral("\u5BB6\u5EAD\u5B9F\u9A13\u5BA4\u306E\u30B5\u30FC\u30D0\u30FC"
                                               "\U0001F5A5\uFE0F\U0001F468\u200D\U0001F469\u200D\U0001F467"
                                               "\u5199\u771F\u306E\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7NAS")};
        for (const int points : {10, 14, 20}) {
            for (qsizetype i = 0; i < names.size(); ++i)
                QTest::addRow("%d pt, name %d", points, int(i)) << points << names[i];
        }
    }
    void rowControlsStayInsideTheWindow()
    {
        QFETCH(int, points);
        QFETCH(QString, name);
        const QFont before = QApplication::font();
        const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
        QFont font = before;
        font.setPointSize(points);
        QApplication::setFont(font);
        test::AppStateRig rig;
        AppState &state = rig.build();
        const QUuid id = QUuid::createUuid();
        state.addSource(HTTPPingConfig(id, name, QStringLiteral("https://homeassistant.lab.example.net:8123/api")));
        rig.clock.advance(0);
        // A failure of one long word, after a success: the card shows its age and the error.
        rig.providers.failNext(id, QStringLiteral("https://homeassistant.lab.example.net:8123/api/health/refused"));
        state.refreshAll();
        rig.clock.advance(0);
        SettingsView view(&state, {}, {});
        view.show();
        QCOMPARE(view.size(), SettingsView::windowSize);

        SourceRow *card = view.cards().value(0);
        QVERIFY(card && card->ageLabel()->isVisible() && !card->errorText().isEmpty());
        const QWidget *viewport = view.findChild<QScrollArea *>()->viewport();
        const QRect shown(viewport->mapTo(&view, QPoint()), viewport->size());
        for (const QWidget *control : std::initializer_list<const QWidget *>{
                 card->nameLabel(), card->ageLabel(), card->editButton(), card->bellButton(), card->trashButton()})
            QVERIFY2(shown.contains(QRect(control->mapTo(&view, QPoint()), control->size())),
                     control->metaObject()->className());

        ElidedLabel *label = card->nameLabel();
        QCOMPARE(label->text(), name);
        QVERIFY(label->fontMetrics().horizontalAdvance(label->shownText()) <= label->width());
        const bool cut = label->shownText() != name;
        QVERIFY(cut || name.size() < 100);
        // Hovered, as the window hands the event on from the widget under the pointer.
        const QPoint at = label->mapTo(&view, QPoint(4, label->height() / 2));
        QHelpEvent hover(QEvent::ToolTip, at, view.mapToGlobal(at));
        QApplication::sendEvent(view.childAt(at), &hover);
        const QString wrong = test::toolTipShows(cut ? name : "Edit " + name);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QToolTip::hideText();
        // The name only draws: a click on it edits the source.
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(4, label->height() / 2));
        QCOMPARE(view.editingSourceID(), std::optional<QUuid>(id));
    }

    // The card shows where a source is, never a password a URL holds.
    void cardShowsTheAddress_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user and password") << "http" << "http://admin:s3cret@nas.lan:8080/x" << "http://admin:\u2022\u2022\u2022@nas.lan:8080/x";
        QTest::newRow("password with @") << "json" << "https://admin:s3c@ret@nas.lan/" << "https://admin:\u2022\u2022\u2022@nas.lan/";
        QTest::newRow("user alone") << "http" << "https://admin@nas.lan/" << "https://admin@nas.lan/";
        QTest::newRow("no user") << "http" << "https://nas.lan/s3cret:x@y" << "https://nas.lan/s3cret:x@y";
        QTest::newRow("IPv4 host") << "tcp" << "10.0.0.5" << "10.0.0.5:22";
        QTest::newRow("IPv6 host") << "tcp" << "::1" << "[::1]:22";
        QTest::newRow("IPv6 host stored in brackets") << "tcp" << "[fe80::1%lo]" << "[fe80::1%lo]:22";
    }
    void cardShowsTheAddress()
    {
        QFETCH(QString, kind);
        QFETCH(QString, address);
        QFETCH(QString, shown);
        m_rig = std::make_unique<test::AppStateRig>();
        AppState &state = m_rig->build(true);
        const QUuid id = QUuid::createUuid();
        if (kind == "tcp")
            state.addSource(TCPPortConfig(id, QStringLiteral("S"), address, 22));
        else if (kind == "json")
            state.addSource(JSONWidgetConfig(id, QStringLiteral("S"), address, std::nullopt, {{"a", "b"}}));
        else
            state.addSource(HTTPPingConfig(id, QStringLiteral("S"), address));
        SettingsView view(&state, {}, {});
        view.show();
        QCOMPARE(view.sourceLines(), QStringList{QStringLiteral("S \u2014 ") + shown});
        if (shown.contains(QStringLiteral("s3c")))
            return;
        for (const QWidget *part : view.cards()[0]->findChildren<QWidget *>()) {
            const auto *label = qobject_cast<const QLabel *>(part);
            for (const QString &text : {label ? label->text() : QString(), part->toolTip(), part->accessibleName(),
                                        part->accessibleDescription()})
                QVERIFY2(!text.contains(QStringLiteral("s3c")), qPrintable(text));
        }
    }

    void bellMutesAndUnmutes()
    {
        AppState &state = buildWithThree();
        SettingsView view(&state, {}, {});
        view.show();
        SourceRow *card = view.cards()[0];
        QCOMPARE(card->bellButton()->accessibleName(), QStringLiteral("Mute alerts for A"));
        card->bellButton()->click();
        QVERIFY(!state.sources()[0].config().alertsEnabled);
        QVERIFY(SourcesStore::load(m_rig->folder())[0].config().alertsEnabled == false);
        card = view.cards()[0];
        QCOMPARE(card->bellButton()->accessibleName(), QStringLiteral("Unmute alerts for A"));
        QCOMPARE(card->bellButton()->symbol(), Symbol::bellSlash);
        card->bellButton()->click();
        QVERIFY(state.sources()[0].config().alertsEnabled);
        // Everything but the switch is kept.
        QCOMPARE(state.sources()[0], beszel(m_ids[0], QStringLiteral("A")));
    }

    void tabsAndEmptyState()
    {
        test::AppStateRig rig;
        AppState &state = rig.build(true);
        SettingsView view(&state, {}, {});
        view.show();
        QVERIFY(view.emptyState()->isVisible());
        QCOMPARE(view.emptyState()->objectName(), QStringLiteral("settings.sources.empty"));
        QAbstractButton *sources = view.findChild<QAbstractButton *>(QStringLiteral("settings.tab.sources"));
        QAbstractButton *general = view.findChild<QAbstractButton *>(QStringLiteral("settings.tab.general"));
        QVERIFY(sources && general);
        QVERIFY(sources->isChecked() && !general->isChecked());
        general->click();
        QCOMPARE(view.tab(), SettingsView::SettingsTab::general);
        QVERIFY(view.generalTab() && !sources->isChecked());
        const QPointer<GeneralSettingsView> first = view.generalTab();
        sources->click();
        QVERIFY(!first);
        general->click();
        QVERIFY(view.generalTab());

        sources->click();
        // Hidden, the window leaves its list alone until it is shown again.
        view.hide();
        state.addSource(test::tcpSource(QUuid::createUuid()));
        QCOMPARE(view.cards().size(), 0);
        view.show();
        QCOMPARE(view.cards().size(), 1);
        QVERIFY(!view.emptyState()->isVisible());
    }

    // A long list makes only the cards in and near its visible part, in the order shown, and
    // keeps every source within reach of the keyboard, the scroll bar and a drop.
    void aLongListMakesOnlyTheCardsInReach_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("focused"); // the source whose edit button has the focus after it, or -1
        QTest::addColumn<QStringList>("first"); // the first names shown then, in order
        QTest::newRow("opened") << "open" << -1 << QStringList{"S0", "S1", "S2"};
        QTest::newRow("scrolled to the end") << "end" << -1 << QStringList();
        QTest::newRow("Tab past the first screens") << "tab" << 30 << QStringList{"S0", "S1", "S2"};
        QTest::newRow("Shift+Tab back to the top") << "backtab" << 0 << QStringList{"S0", "S1", "S2"};
        QTest::newRow("Alt+Down past the bottom edge") << "down" << 2 << QStringList{"S0", "S1", "S3"};
        QTest::newRow("drop in the scrolled list") << "drop" << -1 << QStringList();
        QTest::newRow("Delete in the scrolled list") << "delete" << -1 << QStringList();
    }
    void aLongListMakesOnlyTheCardsInReach()
    {
        QFETCH(QString, action);
        QFETCH(int, focused);
        QFETCH(QStringList, first);
        constexpr int count = 400;
        test::AppStateRig rig;
        AppState &state = rig.build(true);
        QList<AnySourceConfig> sources;
        for (int i = 0; i < count; ++i)
            sources.append(test::tcpSource(QUuid::createUuid(), QStringLiteral("S%1").arg(i)));
        state.setSources(sources);
        SettingsView view(&state, {}, {});
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QScrollArea *scroll = view.findChild<QScrollArea *>();
        QScrollBar *bar = scroll->verticalScrollBar();
        const auto edit = [&view](int source) {
            const QList<SourceRow *> cards = view.cards();
            for (SourceRow *card : cards) {
                if (card->model().name == QStringLiteral("S%1").arg(source))
                    return card->editButton();
            }
            return static_cast<QAbstractButton *>(nullptr);
        };
        QStringList expected; // the whole list's order after the action
        for (int i = 0; i < count; ++i)
            expected.append(QStringLiteral("S%1").arg(i));

        if (action == "end") {
            bar->setValue(bar->maximum());
            QCoreApplication::sendPostedEvents();
            // Estimated heights give way to measured ones: the end is where the bar now ends.
            bar->setValue(bar->maximum());
            QCOMPARE(view.cards().last()->model().name, expected.last());
        } else if (action == "tab" || action == "backtab") {
            edit(0)->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 3 * 30; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            for (int i = 0; action == "backtab" && i < 3 * 30; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        } else if (action == "down") {
            edit(2)->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 10; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
            expected.move(2, 12);
        } else if (action == "drop" || action == "delete") {
            bar->setValue(bar->maximum() / 2);
            QCoreApplication::sendPostedEvents();
            const QList<SourceRow *> cards = view.cards();
            SourceRow *moved = cards[cards.size() / 2];
            const int from = int(expected.indexOf(moved->model().name));
            if (action == "delete") {
                moved->editButton()->setFocus(Qt::TabFocusReason);
                // A press alone: the card it went to is gone before a release would reach it.
                QTest::keyPress(moved->editButton(), Qt::Key_Delete);
                expected.removeAt(from);
            } else {
                // Dropped on the upper half of the card two below: it lands before that one.
                SourceRow *target = cards[cards.size() / 2 + 2];
                QWidget *panel = scroll->widget();
                const QPoint at = target->mapTo(panel, QPoint(40, 2));
                QMimeData data;
                data.setData("application/x-marrowick-source-id", uuidText(moved->model().id).toLatin1());
                QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(panel, &enter);
                QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(panel, &drop);
                expected.move(from, from + 1);
            }
        }
        QCoreApplication::sendPostedEvents();

        QStringList order;
        for (const QUuid &id : state.widgetLayout().orderedSources(state.sources()))
            order.append(state.source(id)->displayName());
        QCOMPARE(order, expected);
        const QList<SourceRow *> cards = view.cards();
        QVERIFY2(!cards.isEmpty() && cards.size() <= count / 5, qPrintable(QString::number(cards.size())));
        QCOMPARE(view.findChildren<SourceRow *>().size(), cards.size());
        // The cards there are stand in a row of the list's order, each below the one before.
        const qsizetype offset = expected.indexOf(cards.first()->model().name);
        for (qsizetype i = 0; i < cards.size(); ++i) {
            QCOMPARE(cards[i]->model().name, expected.value(offset + i));
            QVERIFY(i == 0 || cards[i]->geometry().top() > cards[i - 1]->geometry().bottom());
        }
        for (qsizetype i = 0; i < first.size(); ++i)
            QCOMPARE(cards[i]->model().name, first[i]);
        if (focused >= 0) {
            QVERIFY(edit(focused));
            QCOMPARE(QApplication::focusWidget(), edit(focused));
            const QRect shown(QPoint(), scroll->viewport()->size());
            const QRect card(edit(focused)->parentWidget()->mapTo(scroll->viewport(), QPoint()),
                             edit(focused)->parentWidget()->size());
            QVERIFY2(shown.contains(card), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height())));
        }
    }

    void editFirstSourceArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("sources");
        QTest::addColumn<bool>("opens");
        const QStringList edit{QStringLiteral("marrowick"), SettingsView::editFirstSourceArgument};
        QTest::newRow("first stored, not first shown") << edit << 2 << true;
        QTest::newRow("no source") << edit << 0 << false;
        QTest::newRow("argument must match whole") << QStringList{SettingsView::editFirstSourceArgument + "s"} << 2
                                                   << false;
    }

    void editFirstSourceArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, sources);
        QFETCH(bool, opens);
        test::AppStateRig rig;
        AppState &state = rig.build(true);
        QList<QUuid> ids;
        for (int i = 0; i < sources; ++i) {
            ids.append(QUuid::createUuid());
            state.addSource(test::tcpSource(ids.last()));
        }
        if (sources == 2) {
            WidgetLayout layout;
            layout.sourceOrder = {uuidText(ids[1])};
            state.setWidgetLayout(layout);
        }
        auto *view = new SettingsView(&state, arguments, {});
        view->show();
        QCOMPARE(view->sheet() != nullptr, opens);
        if (!opens)
            return;
        QCOMPARE(*view->editingSourceID(), ids[0]);
        QPointer<AddSourceView> sheet = view->sheet();
        view->hide();
        view->show();
        QCOMPARE(view->sheet(), sheet.data());
        sheet->close();
        QVERIFY(!view->editingSourceID());
    }
};

QTEST_MAIN(TestSettingsView)
#include "tst_SettingsView.moc"
