#pragma once
// "About": the program's icon, its name and version, the link control with the homepage, the
// maker's mail address and the magic library's authors, the licence, the donation button and
// the Close button, which is the default. Escape does not end it; Close and the title bar's
// close button do, with the result 0.

#include "support/ui/DialogBase.h"

class CLinkControl;

class CAboutDialog : public CDialogBase {
    Q_OBJECT
public:
    enum ControlId : int {
        kIcon = 101,
        kTitle = 1028,
        kDonateButton = 1029,
        kLicence = 1030,
        kDonateText = 1031,
    };
    static constexpr const char* kCaption = "About";
    // The licence of LICENSE, GPL-3.0-or-later.
    static constexpr const char* kLicenceText = "Free software under the GNU GPL, version 3 or later";

    CAboutDialog();

    CLinkControl* LinkControl() const { return link_; }

protected:
    int OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void OnLinkActivated(const QString& linkId);

    CLinkControl* link_ = nullptr;
};

// A font of the application's family whose lines are at most cellHeight pixels high (the
// cell height the dialog fonts were given in).
QFont DialogFont(int cellHeight, bool bold);
