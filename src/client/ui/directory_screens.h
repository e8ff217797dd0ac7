// The screens that say who a call belongs to: access codes (Table_02), departments with their
// extensions (list 4 of Lists and Table_03) with the window that adds a range of extensions, and
// the list of all extensions.
#pragma once

#include "screen_dialog.h"
#include "table_editor.h"

#include <QString>

class QLineEdit;

namespace quorvane {

// The commands "AccessCodes", "ExtList1" and "ExtList2".
void openAccessCodes();
void openDepartments();
void openExtensions();

// The pattern of a "Find" answer: "*" is any text, the rest is taken literally (quoted for LIKE,
// so a quote in a name finds that name).
QString findPattern(const QString& answer);

class TAccessCodes : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Access_Codes";
    static constexpr char kFormName[] = "AccessCodes";
    static constexpr char kProvider[] = "Access_Codesdb";
    static const ScreenInfo kInfo;
    enum Text {
        kUsedInCalls = 100,    // starting to edit a code that stored calls use (information)
        kDeleteUsed = 101,     // deleting a code that stored calls use
        kNoCode = 102,         // an empty code
        kNoDescription = 103,  // an empty description
        kBadExtension = 104,   // a negative extension
    };

    explicit TAccessCodes(QWidget* parent = nullptr);
    Status load() override { return m_codes->open(); }
    // "Sort": the rows read again in code order.
    void sort();

    TableEditor* editor() const { return m_codes; }

private:
    // True when a stored call was made with this code.
    bool usedInCalls(const QVariant& code);

    TableEditor* m_codes = nullptr;
};

class TExtList1 : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Ext_List_1";
    static constexpr char kFormName[] = "ExtList1";
    static constexpr char kDepartments[] = "Ext_List_1db1";
    static constexpr char kExtensions[] = "Ext_List_1db2";
    static constexpr char kFind[] = "Ext_List_1A";
    static const ScreenInfo kInfo;
    enum Text {
        kExtensionName = 11,      // "Extension number": the Arabic and English names of a range
        kBadDepartment = 100,     // a department number of 0 or less
        kNoDepartmentName = 101,  // both names blank
        kDepartmentUsed = 102,    // a department that still has extensions
        kBadExtension = 103,      // a negative extension
        kNoUserName = 104,        // both names blank
        kFindUser = 106,          // the title of the Find box
        kUserName = 107,          // its prompt
        kExtensionExists = 108,   // another extension has the number
    };

    explicit TExtList1(QWidget* parent = nullptr);
    Status load() override;

    // "Find" (F3): asks a user name ("*" any text) and moves both grids to the first match.
    void find();
    // Moves both grids to the user whose name matches pattern (findPattern's form); false when
    // none does.
    bool findUser(const QString& pattern);
    // Add a range (Shift+F4): asks From and To and adds the extensions.
    void addRange();
    // Adds extensions from..to in ascending order to the selected department, named
    // "Extension number n" and in Arabic; the first that cannot be stored (it exists, or the
    // server refuses it) ends the run without a message, the ones before it stay. Nothing is
    // added when to < from or either is negative. Answers how many were added.
    int addExtensions(int from, int to);
    void print();

    TableEditor* departments() const { return m_departments; }
    TableEditor* extensions() const { return m_extensions; }
    // The department of the selected row; 0 when none.
    int selectedDepartment() const;

private:
    // The right grid: the extensions of the selected department.
    Status showExtensions();

    TableEditor* m_departments = nullptr;
    TableEditor* m_extensions = nullptr;
    int m_shownDepartment = -1;
};

// The range window: two number boxes "From" and "To", empty when it opens; "Ok" (F12) and
// "Cancel".
class TFormAskForExtRange : public ScreenDialog {
public:
    static constexpr char kFormName[] = "FormAskForExtRange";
    static const ScreenInfo kInfo;
    enum Text { kNotNumber = 1 };

    explicit TFormAskForExtRange(QWidget* parent = nullptr);
    // "Ok": both boxes must hold whole numbers (else message 1, the window stays).
    void ok();
    int from() const { return m_fromValue; }
    int to() const { return m_toValue; }

private:
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    int m_fromValue = 0;
    int m_toValue = 0;
};

class TExtList2 : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Ext_List_2";
    static constexpr char kFormName[] = "ExtList2";
    static constexpr char kProvider[] = "Ext_List_2DB";
    static constexpr char kDepartmentsList[] = "Ext_List_2Q1";
    static const ScreenInfo kInfo;
    enum Text {
        kBadExtension = 100,     // a negative extension
        kNoUserName = 101,       // both names blank
        kNumberInCalls = 102,    // renumbering to a number that stored calls have
        kExtensionExists = 103,  // another extension has the number
        kFindUser = 106,
        kUserName = 107,
    };

    explicit TExtList2(QWidget* parent = nullptr);
    Status load() override;
    // "Find" (F3): asks a user name and moves the grid to the first match.
    void find();
    bool findUser(const QString& pattern);

    TableEditor* editor() const { return m_extensions; }

private:
    TableEditor* m_extensions = nullptr;
};

}  // namespace quorvane
