/*
 * Builds a fixed-size box in code and routes what the user does in it. OnInitDialog places the
 * labels, the link block and the two buttons at pixel positions, with fonts from DialogFont.
 * Command ids arrive in OnCommand, while a link takes another way: the control's Activated signal
 * leads to OnLinkActivated, which turns the link's id into a target to open.
 */
#include "app/about/ui/AboutDialog.h"

#include "app/about/AboutText.h"
#include "app/about/HelpCommands.h"
#include "app/about/ui/LinkControl.h"
#include "support/Prompt.h"
#include "support/ui/Icons.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

// Steps the pixel size down from cellHeight until the measured line height fits: if 18 pixels
// measure 21 high, 17 is tried next. The floor of 6 is taken without measuring, and a cellHeight
// of 6 or less is used as given.
QFont DialogFont(int cellHeight, bool bold)
{
    QFont font = QApplication::font();
    font.setBold(bold);
    int size = cellHeight;
    for (; size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight)
            break;
    }
    // Needed when no size fitted: the loop last set 7, while size has already gone down to 6.
    font.setPixelSize(size);
    return font;
}

CAboutDialog::CAboutDialog() = default;

int CAboutDialog::OnInitDialog()
{
    setWindowTitle(QString::fromLatin1(kCaption));
    setFixedSize(470, 250);

    QLabel* icon = CreateLabel(20, 20, 48, 48, kIcon, QString());
    icon->setPixmap(LoadProgramIcon(IconResource::Program).pixmap(48, 48));

    QLabel* title = CreateCenteredLabel(80, 20, 370, 26, kTitle, QString());
    title->setFont(DialogFont(18, true));
    title->setText(QString::fromStdString(AboutTitle()));

    link_ = new CLinkControl(this);
    link_->setGeometry(100, 80, 350, 115);
    link_->SetMarkup(AboutLinkMarkup());
    connect(link_, &CLinkControl::Activated, this, &CAboutDialog::OnLinkActivated);

    const QFont text = DialogFont(16, false);
    link_->setFont(text);
    QLabel* licence = CreateCenteredLabel(80, 48, 370, 22, kLicence, QString::fromLatin1(kLicenceText));
    licence->setFont(text);
    QLabel* donate = CreateLabel(20, 204, 208, 30, kDonateText, QStringLiteral("Make a donation "));
    donate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    donate->setFont(text);

    // Enter must never start a payment: the default is the button that only closes the box.
    QPushButton* paypal = CreateButton(235, 202, 105, 34, kDonateButton, QStringLiteral(" Paypal"));
    // An auto-default button becomes the default as soon as it has the focus, so making Close the
    // default is not enough.
    paypal->setAutoDefault(false);
    SetButtonIcon(paypal, IconResource::Donation);
    QPushButton* close = CreateButton(345, 202, 105, 34, kCommandOk, QStringLiteral(" Close"));
    close->setDefault(true);
    close->setFocus(Qt::OtherFocusReason);
    CenterOn(parentWidget());
    return 1;
}

void CAboutDialog::OnCommand(int id)
{
    // Nothing else: Escape leaves the box open.
    if (id == kDonateButton)
        Donate(static_cast<QWidget*>(this));
    else if (id == kCommandOk)
        Close(0);
}

void CAboutDialog::OnLinkActivated(const QString& linkId)
{
    CPrompt::Current().OpenDocument(static_cast<QWidget*>(link_), AboutLinkTarget(linkId.toStdString()), std::string());
}
