/*
 * Handles the edit controls. Each handler updates the ParameterModel tables and, when a unit is
 * connected, sends the change to the processor. The four parameter-page slider handlers go through
 * SendTableSlider, which writes the current memory's row, or every row for a global slider, and
 * then sends. Switches, volumes, key, source and Mute/Lock/Reset each take their own path.
 * SendEditorState runs after identification: it pushes the selected memories, then reads volumes
 * and switches back under the progress bar.
 */
#include "MainFrm.h"

#include "AppState.h"
#include "C_FlagBar.h"
#include "C_OptionEx.h"
#include "C_ScrollBar.h"
#include "LiveSettings.h"
#include "SettingCommand.h"
#include "UserPrompt.h"

namespace {

quint8 OnOff(bool on)
{
    return on ? 1 : 0;
}

} // namespace

// The table is taken by reference with its sizes deduced, so one body serves the music, mic, KTV
// and EFF tables. row selects the table row and memory is the number sent; for EFF, row is program
// - FirstEffProgram while memory stays program.
template <int Rows, int N>
void MainFrm::SendTableSlider(C_ScrollBar *slider, ParamSlot (&table)[Rows][N], int row, int index,
                              ParamBlock block, int memory)
{
    // Disabled, the slider raises nothing more until its command is answered.
    slider->setEnabled(false);
    const quint8 value = quint8(slider->Value());
    // For a global slider, the value goes into this parameter of every memory in the table.
    if (slider->ValueGlobal()) {
        for (auto &memorySlots : table)
            memorySlots[index].value = value;
    } else {
        table[row][index].value = value;
    }
    // Offline, the change stays in the table only. The address sent comes from the slider's Tag.
    if (Commands.IsConnected)
        SendSet(block, quint8(memory), TagAddress(slider), value);
    slider->setEnabled(true);
}

void MainFrm::C_ScrollBar7_Scroll(int index)
{
    SendTableSlider(C_ScrollBar7[index], Model.MusicPresetTable, Model.CurrentMusicPreset, index,
                    ParamBlock::MusicParam, Model.CurrentMusicPreset);
}

void MainFrm::C_ScrollBar1_Scroll(int index)
{
    SendTableSlider(C_ScrollBar1[index], Model.MicPresetTable, Model.CurrentMicPreset, index,
                    ParamBlock::MicParam, Model.CurrentMicPreset);
}

void MainFrm::C_ScrollBar3_Scroll(int index)
{
    const int program = Model.CurrentEffectProgram;
    // KTV sliders act only while a non-EFF program is selected; C_ScrollBar2 does the reverse.
    if (ParameterModel::IsEffProgram(program))
        return;
    SendTableSlider(C_ScrollBar3[index], Model.KtvProgramTable, program, index,
                    ParamBlock::EffectParam, program);
}

void MainFrm::C_ScrollBar2_Scroll(int index)
{
    const int program = Model.CurrentEffectProgram;
    if (!ParameterModel::IsEffProgram(program))
        return;
    SendTableSlider(C_ScrollBar2[index], Model.EffProgramTable, program - FirstEffProgram, index,
                    ParamBlock::EffectParam, program);
}

void MainFrm::SendMusicSwitch(C_FlagBar *flag, int index)
{
    // The flag's state is stored and sent as 1 or 0 in the current music memory, at parameter 16
    // or 17.
    const quint8 value = OnOff(flag->Value());
    Model.MusicPresetTable[Model.CurrentMusicPreset][index].value = value;
    if (Commands.IsConnected)
        SendSet(ParamBlock::MusicParam, quint8(Model.CurrentMusicPreset), TagAddress(flag), value);
}

void MainFrm::C_FlagBar2_SwitchClick()
{
    SendMusicSwitch(C_FlagBar2, 16);
}

void MainFrm::C_FlagBar3_SwitchClick()
{
    SendMusicSwitch(C_FlagBar3, 17);
}

void MainFrm::C_ScrollBar4_Scroll(int index)
{
    C_ScrollBar *slider = C_ScrollBar4[index];
    // The volume is first clamped to the channel's ceiling from the limits panel. With a ceiling
    // of 60 and the slider at 70, the slider drops to 60 and 60 is sent, with the channel index as
    // the address.
    const int ceiling = Limits->VolumeCeiling(index);
    if (ceiling < slider->Value())
        slider->SetValue(ceiling);
    if (!Commands.IsConnected)
        return;
    slider->setEnabled(false);
    SendSet(ParamBlock::ChannelVolume, 0, quint8(index), quint8(slider->Value()));
    slider->setEnabled(true);
}

void MainFrm::KeepVolumeBelowMaximum(int channel, int maximum)
{
    // This only lowers a volume; a maximum above the current value changes nothing.
    if (maximum < C_ScrollBar4[channel]->Value())
        C_ScrollBar4[channel]->SetValue(maximum);
}

void MainFrm::C_FlagBar1_SwitchClick()
{
    if (Commands.IsConnected)
        SendSet(ParamBlock::ExciterSwitch, 0, 0, OnOff(C_FlagBar1->Value()));
}

void MainFrm::ShowKey(int index)
{
    // All eleven keys are cleared before one is set, so index must be 0 to 10.
    for (C_OptionEx *key : C_OptionEx1)
        key->SetValue(false);
    C_OptionEx1[index]->SetValue(true);
}

void MainFrm::C_OptionEx1_OptionClick(int index)
{
    ShowKey(index);
    // A key the processor does not confirm is shown for a moment only.
    bool fallBack = true;
    if (Commands.IsConnected) {
        const bool answered = SendSetting(Commands, SetOp, ParamBlock::MusicKey, 0, 0, quint8(index));
        fallBack = answered && Commands.ReplyBuffer[0] != AckByte;
    }
    // The timer is not restarted while it runs, so repeated clicks fall back 300 ms after the
    // first one.
    if (fallBack && !Timer1.isActive())
        Timer1.start();
}

void MainFrm::Timer1_Timer()
{
    Timer1.stop();
    ShowKey(NaturalKey);
}

void MainFrm::ShowInputSource(int index)
{
    // An index outside 0 to 2 leaves all three sources off.
    for (int i = 0; i < 3; ++i)
        C_OptionEx2[i]->SetValue(i == index);
}

void MainFrm::C_OptionEx2_OptionClick(int index)
{
    ShowInputSource(index);
    if (Commands.IsConnected)
        SendSet(ParamBlock::InputSource, 0, 0, quint8(index));
}

void MainFrm::C_OptionEx3_OptionClick(int index)
{
    C_OptionEx *button = C_OptionEx3[index];
    // Mute and Lock need a unit; Reset, index 2, also works offline.
    if (index < 2 && !Commands.IsConnected) {
        state.prompt.Warn(tr("不可用！"));
        return;
    }
    // The button is toggled before acting, so the value sent is its new state.
    button->SetValue(!button->Value());
    if (index == 2) {
        LoadFactoryDefaults();
        state.prompt.Warn(tr("已复位所有设置值！"));
        // Reset only acts and then releases itself; nothing is sent.
        button->SetValue(false);
        return;
    }
    if (!Commands.IsConnected)
        return;
    SetWindowEnabled(false);
    SendSet(index == 0 ? ParamBlock::MuteSwitch : ParamBlock::LockSwitch, 0, 0, OnOff(button->Value()));
    SetWindowEnabled(true);
}

bool MainFrm::ReadBack(ParamBlock block, quint8 address, quint8 &value)
{
    // A GetOp carrying value 0. The first reply byte is the value, and on failure value is left
    // untouched.
    if (!SendSetting(Commands, GetOp, block, 0, address, 0))
        return false;
    value = Commands.ReplyBuffer[0];
    return true;
}

void MainFrm::SendEditorState()
{
    SetWindowEnabled(false);
    const int program = Model.CurrentEffectProgram;
    const bool eff = ParameterModel::IsEffProgram(program);
    // The total counts the music, mic and one effect table, plus 7 for the three volume reads and
    // four switch reads, so the progress bar reaches its end only if all succeed.
    Commands.ProgressTotal = MusicParamCount + MicParamCount + (eff ? EffParamCount : KtvParamCount) + 7;
    Commands.ProgressCount = 0;
    Commands.ProgressOn = true;

    // Stops at the first command that fails.
    [&] {
        // The lambda lets each failure return straight to the cleanup that re-enables the window
        // and turns the progress off.
        if (!SendMemory(ParamBlock::MusicParam, Model.CurrentMusicPreset,
                        Model.MusicPresetTable[Model.CurrentMusicPreset], MusicParamCount))
            return;
        if (!SendMemory(ParamBlock::MicParam, Model.CurrentMicPreset,
                        Model.MicPresetTable[Model.CurrentMicPreset], MicParamCount))
            return;
        const bool sent = eff
            ? SendMemory(ParamBlock::EffectParam, program, Model.EffProgramTable[program - FirstEffProgram], EffParamCount)
            : SendMemory(ParamBlock::EffectParam, program, Model.KtvProgramTable[program], KtvParamCount);
        if (!sent)
            return;
        quint8 value = 0;
        for (int c = 0; c < 3; ++c) {
            if (!ReadBack(ParamBlock::ChannelVolume, quint8(c), value))
                return;
            // The read volume is shown first and then clamped to the panel's ceiling.
            C_ScrollBar4[c]->SetValue(value);
            KeepVolumeBelowMaximum(c, Limits->VolumeCeiling(c));
        }
        if (!ReadBack(ParamBlock::MuteSwitch, 0, value))
            return;
        C_OptionEx3[0]->SetValue(value != 0);
        if (!ReadBack(ParamBlock::LockSwitch, 0, value))
            return;
        C_OptionEx3[1]->SetValue(value != 0);
        if (!ReadBack(ParamBlock::ExciterSwitch, 0, value))
            return;
        C_FlagBar1->SetValue(value != 0);
        if (!ReadBack(ParamBlock::InputSource, 0, value))
            return;
        // A source above 2 leaves all three off.
        ShowInputSource(value);
    }();

    SetWindowEnabled(true);
    Commands.ProgressOn = false;
}
