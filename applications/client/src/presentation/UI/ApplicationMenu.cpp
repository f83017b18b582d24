#include "presentation/UI/ApplicationMenu.h"

ApplicationMenu::~ApplicationMenu() = default;
