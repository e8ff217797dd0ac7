// The tariff key screens: the keys of every call type with their codes and prices (Table_01),
// the groups of international keys (list 2 of Lists) and the change of many key prices at once.
// A changed key re-prices the stored calls of that key and makes a running reception read its
// keys again before its next call.
#pragma once

#include "screen_dialog.h"
#include "table_editor.h"

#include <QString>
#include <QVariant>

#include <optional>

class QButtonGroup;
class QLineEdit;
class QTabWidget;

namespace quorvane {

class LookupCombo;

// The commands "KeyList1", "KeyList2" and "KeyPrices".
void openKeyList1();
void openKeyList2();
void openKeyPrices();

// The tariff keys changed on the server: a reception of this program reads them again before
// its next call.
void tariffKeysChanged();

class TKeyList1 : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Key_List_1";
    static constexpr char kFormName[] = "KeyList1";
    static constexpr char kProvider[] = "Key_List_1DB";
    static constexpr char kCostTypes[] = "Key_List_1Q1";
    static constexpr char kGroups[] = "Key_List_1Q2";
    static const ScreenInfo kInfo;
    enum Text {
        kKeyUsed = 100,     // deleting a key that stored calls use
        kBadName = 101,     // both names blank
        kCodeExists = 102,  // a new key with the code of a key of its type
    };
    // The orders of "Sorting" (the ids of its buttons).
    enum Sort { NoSort, ByArabicName, ByEnglishName, ByCode, ByGroup };

    // The tabs are "KeyTypes" (pages "IncomingPage" .. "InternationalPage"), the sort buttons
    // "SortNone", "SortArabic", "SortEnglish", "SortCode" and "SortGroup", the grid's editor
    // "Keys"; the buttons "PricesButton" and "CloseButton" join the editor's bar.
    explicit TKeyList1(QWidget* parent = nullptr);
    // The incoming keys (tab 1) in Key_id order.
    Status load() override { return showKeys(); }

    // The rows of a key type (1..5) in an order.
    static QString keysSql(int keyType, Sort sort);
    // The statement that gives every stored call of keyId the key's price and charge type
    // (a null cost is 0).
    static QString repriceSql(const QVariant& keyId, const QVariant& cost,
                              const QVariant& costType);

    // The key type (1..5) of the current tab and the chosen order.
    int keyType() const { return m_keyType; }
    Sort sort() const { return m_sort; }
    // Shows another key type or order, as choosing its tab or sort button does: the row in
    // edit is stored first; when it cannot be, the choice goes back and false is answered.
    bool setKeyType(int keyType);
    bool setSort(Sort sort);

    // "Prices" (F7): the command "KeyPrices", then the keys of the tab read again.
    void prices();

    TableEditor* editor() const { return m_editor; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    // Columns and rows of the current key type and order.
    Status showKeys();
    // Moves to a key type and order (the tab and the sort buttons follow); see setKeyType.
    bool choose(int keyType, Sort sort);
    int beforeStore(int row, bool inserted);
    void afterStore(int row);
    int beforeDelete(int row);

    TableEditor* m_editor = nullptr;
    QTabWidget* m_tabs = nullptr;
    QButtonGroup* m_sorts = nullptr;
    int m_keyType = 1;
    Sort m_sort = NoSort;
    bool m_choosing = false;  // the tab or sort buttons are being set by the screen
};

class TKeyList2 : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Key_List_2";
    static constexpr char kFormName[] = "KeyList2";
    static constexpr char kProvider[] = "Key_List_2";
    static const ScreenInfo kInfo;
    enum Text {
        kBadName = 100,    // both names blank
        kGroupUsed = 101,  // deleting a group that keys use
    };

    // The grid's editor is "Groups"; the buttons "KeysButton" and "CloseButton" join its bar.
    explicit TKeyList2(QWidget* parent = nullptr);
    Status load() override { return m_editor->open(); }

    // "Keys" (F9): the row in edit stored, then the command "KeyList1".
    void keys();

    TableEditor* editor() const { return m_editor; }

private:
    TableEditor* m_editor = nullptr;
};

class TKeyPrices : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Key_Prices";
    static constexpr char kFormName[] = "KeyPrices";
    static const ScreenInfo kInfo;
    enum Text {
        kBadPercentage = 100,  // the percentage is not a number
        kBadAmount = 101,      // the amount is not a number
        kNoGroup = 102,        // "Group" without a group chosen
    };
    // The keys a change reaches: every key, one key type (the value is the type), one group.
    enum Range { AllKeys = 0, GroupKeys = 6 };
    enum Method { Percentage, Amount };

    // The range buttons are "RangeAll", "RangeType1" .. "RangeType5" and "RangeGroup" with the
    // list "GroupList"; the method buttons "MethodPercentage" and "MethodAmount" with the boxes
    // "PercentageEdit" and "AmountEdit"; the buttons "OkButton" and "CancelButton".
    explicit TKeyPrices(QWidget* parent = nullptr);
    // Fills the list of groups.
    Status load() override;

    // A number as typed in a box: blanks around, an optional sign, decimal digits with an
    // optional point (C form), kept to four decimals; nullopt for anything else.
    static std::optional<double> typedNumber(const QString& text);
    // The statement of a change of the keys of range (a key type 1..5, AllKeys, or GroupKeys
    // with groupId) by the number typed for method; nullopt when typed is not a number. The
    // number enters the statement as the value read, never as the text typed.
    static std::optional<QString> updateSql(int range, int groupId, Method method,
                                            const QString& typed);

    int range() const;
    Method method() const;

    // "Ok" (F12): checks the typed number (and the group), changes the prices on the server and
    // closes the screen. A refused entry or a failed change is shown; the screen stays open.
    bool ok();

private:
    void showChoices();

    QButtonGroup* m_ranges = nullptr;
    QButtonGroup* m_methods = nullptr;
    LookupCombo* m_group = nullptr;
    QLineEdit* m_percentage = nullptr;
    QLineEdit* m_amount = nullptr;
};

}  // namespace quorvane
