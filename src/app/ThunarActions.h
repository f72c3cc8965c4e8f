#pragma once
// The Thunar custom action: one <action> entry in the user's Thunar/uca.xml, which also holds
// the user's own actions. The entry is found by its unique id; adding and removing it edit the
// file in place, in time linear in its size, and leave every other byte of it as it was.

#include "app/IntegrationFiles.h"

#include <string>

// The action's unique id for the program at executablePath.
std::string ThunarActionId(const std::string& executablePath);

// The <action> element for the program, running it with "shell" and the selection (%F).
std::string ThunarActionElement(const std::string& executablePath, const std::string& verbName);

// The file's text with the first action before the last </actions> whose <unique-id> is id
// removed (its line included); a text without </actions>, which is no actions file, stays as
// it is.
std::string WithoutThunarAction(const std::string& file, const std::string& id);
// The file's text with element added as the last action; empty when the text has no
// </actions> to add it before (a file that is not Thunar's, which is not to be touched).
std::string WithThunarAction(const std::string& file, const std::string& element);

// Edit $XDG_CONFIG_HOME/Thunar/uca.xml (configHome given) by the rules of IntegrationFiles.h:
// add replaces an earlier entry of the program; a missing file is created. 1 on success, and
// for a removal that found nothing; otherwise 0, and problems (may be null) says why.
int AddThunarAction(const std::string& configHome, const std::string& executablePath, const std::string& verbName,
                    IntegrationProblems* problems = nullptr);
int RemoveThunarAction(const std::string& configHome, const std::string& executablePath,
                       IntegrationProblems* problems = nullptr);
