#pragma once
// Edit > "Validate Student Numbers ...", and the access dialog and SMTP
// sender windows that the mail and class-list commands show.

class MainShell;

void installClassListActions(MainShell& shell);
