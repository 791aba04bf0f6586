#pragma once
// Edit > "Validate Student Numbers ...", and the access dialog and SMTP
// sender windows that the mail and class-list commands show.

class ShellBindings;

void installClassListActions(ShellBindings& shell);
