/*
 * Builds the main window's parameter pages, switches between them, and moves preset values between
 * the model tables and the sliders. Form_Load ties every preset slot to the address of the control
 * that edits it, fills the three lists, loads the factory values and only then starts the
 * connection. After that, each list handler changes the current preset or program in Model,
 * redraws through ShowPresetValues and, when connected, sends each slot of the chosen memory one
 * setting at a time. The page switchers first hide every control in their group and then show only
 * those of the chosen page. The window is disabled while a selection is applied and sent.
 */
#include "MainFrm.h"

#include "AppState.h"
#include "C_ComboBox.h"
#include "C_FlagBar.h"
#include "C_Option.h"
#include "C_OptionEx.h"
#include "C_ScrollBar.h"
#include "SettingCommand.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>

namespace {

// The frame is drawn flat with a dark gray fill. Without setAutoFillBackground the palette's
// Window colour would not be painted behind the frame's children.
void StyleFrame(QFrame *frame)
{
    frame->setFrameShape(QFrame::NoFrame);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(61, 63, 63));
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
}

} // namespace

void MainFrm::Form_Load()
{
    Picture1->hide();
    Picture2->hide();
    Picture4->hide();
    Picture5->hide();
    Picture3->show();

    // Slots 16 and 17 of each music preset take the two flag bars' addresses instead of slider
    // addresses. SendMemory reads each slot's address straight from these tables, so every slot
    // must be tagged before anything is sent.
    for (auto &preset : Model.MusicPresetTable) {
        for (int k = 0; k < MusicSliderCount; ++k)
            preset[k].address = TagAddress(C_ScrollBar7[k]);
        preset[16].address = TagAddress(C_FlagBar2);
        preset[17].address = TagAddress(C_FlagBar3);
    }
    for (auto &preset : Model.MicPresetTable)
        for (int k = 0; k < MicParamCount; ++k)
            preset[k].address = TagAddress(C_ScrollBar1[k]);
    for (auto &program : Model.KtvProgramTable)
        for (int k = 0; k < KtvParamCount; ++k)
            program[k].address = TagAddress(C_ScrollBar3[k]);
    for (auto &program : Model.EffProgramTable)
        for (int k = 0; k < EffParamCount; ++k)
            program[k].address = TagAddress(C_ScrollBar2[k]);

    // The headers carry the captions instead.
    for (C_ScrollBar *slider : C_ScrollBar7)
        slider->SetTitleVisible(false);
    for (C_ScrollBar *slider : C_ScrollBar1)
        slider->SetTitleVisible(false);
    for (C_ScrollBar *slider : C_ScrollBar3)
        slider->SetTitleVisible(false);
    for (C_ScrollBar *slider : C_ScrollBar2)
        slider->SetTitleVisible(false);

    // Both pages start on their first view. LoadFactoryDefaults below shows the effect page again
    // for the factory program.
    StyleFrame(Frame1);
    ShowMusicPage(0);
    StyleFrame(Frame2);
    ShowEffectPage(0);

    // Items are numbered from 1 (MUSIC1, MIC1, ...), while the handlers receive list indices that
    // start at 0.
    for (int n = 1; n <= MusicPresetCount; ++n) {
        C_ComboBox1->AddItem(QStringLiteral("MUSIC%1").arg(n));
        C_ComboBox2->AddItem(QStringLiteral("MIC%1").arg(n));
    }
    // List indices 0 to 3 follow this order, and C_ComboBox3_ItemClick turns each index into a
    // program code through ProgramCodeForListIndex.
    for (const char *program : {"KTV1", "KTV2", "EFF1", "EFF2"})
        C_ComboBox3->AddItem(QString::fromLatin1(program));
    for (C_ComboBox *list : {C_ComboBox1, C_ComboBox2, C_ComboBox3})
        list->SetTopIndex(0);

    // Runs after the lists and pages exist, because it sets slider values and redraws the effect
    // page.
    LoadFactoryDefaults();

    state.CommLog = tr("双击清空显示 , 可拉长或宽");
    // The connection starts last, once every control already holds a factory value.
    Connection.Start();
}

// Index 0 shows sliders 0 to 7 under Picture1. Index 1 shows sliders 8 up to MusicSliderCount, the
// flag bars and their labels under Picture2. Any other index leaves the whole group hidden and the
// pictures unchanged.
void MainFrm::ShowMusicPage(int index)
{
    for (C_ScrollBar *slider : C_ScrollBar7)
        slider->hide();
    for (QWidget *control : {static_cast<QWidget *>(C_FlagBar2), static_cast<QWidget *>(C_FlagBar3),
                             static_cast<QWidget *>(Label3), static_cast<QWidget *>(Label6)})
        control->hide();
    if (index == 0) {
        for (int k = 0; k < 8; ++k)
            C_ScrollBar7[k]->show();
        Picture1->show();
        Picture2->hide();
    } else if (index == 1) {
        for (int k = 8; k < MusicSliderCount; ++k)
            C_ScrollBar7[k]->show();
        C_FlagBar2->show();
        C_FlagBar3->show();
        Label3->show();
        Label6->show();
        Picture1->hide();
        Picture2->show();
    }
}

// The code picks the layout. An EFF program shows the C_ScrollBar2 group under Picture5, and any
// other code shows the C_ScrollBar3 group under Picture4.
void MainFrm::ShowEffectPage(int code)
{
    for (C_ScrollBar *slider : C_ScrollBar3)
        slider->hide();
    for (C_ScrollBar *slider : C_ScrollBar2)
        slider->hide();
    if (ParameterModel::IsEffProgram(code)) {
        for (C_ScrollBar *slider : C_ScrollBar2)
            slider->show();
        Picture4->hide();
        Picture5->show();
    } else {
        for (C_ScrollBar *slider : C_ScrollBar3)
            slider->show();
        Picture4->show();
        Picture5->hide();
    }
    // The new page is drawn before the caller goes on.
    QCoreApplication::processEvents();
}

// Reads the current entry of each table. EFF values are indexed by program - FirstEffProgram,
// while KTV values are indexed by the code itself. A flag bar is set to true for any nonzero
// value.
void MainFrm::ShowPresetValues()
{
    const ParamSlot *music = Model.MusicPresetTable[Model.CurrentMusicPreset];
    for (int k = 0; k < MusicSliderCount; ++k)
        C_ScrollBar7[k]->SetValue(music[k].value);
    C_FlagBar2->SetValue(music[16].value != 0);
    C_FlagBar3->SetValue(music[17].value != 0);

    const ParamSlot *mic = Model.MicPresetTable[Model.CurrentMicPreset];
    for (int k = 0; k < MicParamCount; ++k)
        C_ScrollBar1[k]->SetValue(mic[k].value);

    const int program = Model.CurrentEffectProgram;
    if (ParameterModel::IsEffProgram(program)) {
        for (int k = 0; k < EffParamCount; ++k)
            C_ScrollBar2[k]->SetValue(Model.EffProgramTable[program - FirstEffProgram][k].value);
    } else {
        for (int k = 0; k < KtvParamCount; ++k)
            C_ScrollBar3[k]->SetValue(Model.KtvProgramTable[program][k].value);
    }
}

void MainFrm::LoadFactoryDefaults()
{
    Model.LoadFactoryTables();
    ShowPresetValues();
    ShowEffectPage(Model.CurrentEffectProgram);
    ShowInputSource(1);
    C_FlagBar1->SetValue(false);
    C_OptionEx3[0]->SetValue(false);
    C_OptionEx3[1]->SetValue(false);
    // Maximums first: the factory maximum is the highest limit, so no minimum the
    // panel held can push it down, and every factory minimum then fits beneath it.
    for (int c = 0; c < 3; ++c) {
        // Each channel uses three cells: 3c is the minimum, 3c+1 the maximum and 3c+2 the mode.
        // For example, channel 2 uses cells 6, 7 and 8.
        Limits->CommitLimitValue(3 * c + 1, FactoryChannelMaximum);
        Limits->SetModeValue(3 * c + 2, 0);
    }
    for (int c = 0; c < 3; ++c)
        Limits->CommitLimitValue(3 * c, FactoryChannelMinimum[c]);
    // The slider shows the minimum read back from the panel after the commit, not the factory
    // constant.
    for (int c = 0; c < 3; ++c)
        C_ScrollBar4[c]->SetValue(Limits->SpinValue(3 * c));
}

// Stops at the first failed send and returns false, so the later slots are not sent. A count of 0
// returns true without sending anything.
bool MainFrm::SendMemory(ParamBlock block, int memory, const ParamSlot *parameters, int count)
{
    for (int k = 0; k < count; ++k)
        if (!SendSet(block, quint8(memory), parameters[k].address, parameters[k].value))
            return false;
    return true;
}

bool MainFrm::SendSet(ParamBlock block, quint8 selector, quint8 address, quint8 value)
{
    return SendSetting(Commands, SetOp, block, selector, address, value);
}

// Indices out of range, such as -1, return before the window is disabled. Once disabled, the
// window is enabled again whether or not a send failed.
void MainFrm::C_ComboBox1_ItemClick(int ItemIndex)
{
    if (ItemIndex < 0 || ItemIndex >= MusicPresetCount)
        return;
    SetWindowEnabled(false);
    Model.CurrentMusicPreset = ItemIndex;
    ShowPresetValues();
    if (Commands.IsConnected)
        SendMemory(ParamBlock::MusicParam, ItemIndex, Model.MusicPresetTable[ItemIndex], MusicParamCount);
    SetWindowEnabled(true);
}

void MainFrm::C_ComboBox2_ItemClick(int ItemIndex)
{
    if (ItemIndex < 0 || ItemIndex >= MicPresetCount)
        return;
    SetWindowEnabled(false);
    Model.CurrentMicPreset = ItemIndex;
    ShowPresetValues();
    if (Commands.IsConnected)
        SendMemory(ParamBlock::MicParam, ItemIndex, Model.MicPresetTable[ItemIndex], MicParamCount);
    SetWindowEnabled(true);
}

// The list holds four programs, so only indices 0 to 3 pass.
void MainFrm::C_ComboBox3_ItemClick(int ItemIndex)
{
    if (ItemIndex < 0 || ItemIndex > 3)
        return;
    SetWindowEnabled(false);
    const int program = ProgramCodeForListIndex(ItemIndex);
    Model.CurrentEffectProgram = program;
    // The page is switched, and its pending events processed, before the values are written into
    // its sliders.
    ShowEffectPage(program);
    ShowPresetValues();
    if (Commands.IsConnected) {
        if (ParameterModel::IsEffProgram(program))
            SendMemory(ParamBlock::EffectParam, program, Model.EffProgramTable[program - FirstEffProgram],
                       EffParamCount);
        else
            SendMemory(ParamBlock::EffectParam, program, Model.KtvProgramTable[program], KtvParamCount);
    }
    SetWindowEnabled(true);
}

// Only the clicked option is set, and the other is cleared.
void MainFrm::C_Option1_OptionClick(int index)
{
    for (int i = 0; i < 2; ++i)
        C_Option1[i]->SetValue(i == index);
    ShowMusicPage(index);
}

void MainFrm::C_Button1_Click(int index)
{
    // Index 0 reads from the unit, 1 uploads, 2 imports a file and 3 saves one. Any other index
    // does nothing.
    switch (index) {
    case 0:
        ReadAllFromDevice();
        break;
    case 1:
        UploadAllToDevice();
        break;
    case 2:
        ImportSettingsFile();
        break;
    case 3:
        SaveSettingsFile();
        break;
    default:
        break;
    }
}
