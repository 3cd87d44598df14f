#pragma once
// The area change dialogue and its security check.

void ShowAreaList();
void PromptAreaNumber();
void CurrentAreaLine();
