object backform: Tbackform
  BorderIcons = []
  BorderStyle = bsNone
  ClientHeight = 348
  ClientWidth = 597
  Color = clBtnFace
  Enabled = False
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  WindowState = wsMaximized
  OnCloseQuery = FormCloseQuery
  OnCreate = FormCreate
  OnShow = FormShow
  object THTimer: TThreadedTimer
    Enabled = False
    Interval = 1
    Priority = tpHighest
    OnTimer = OnTHTimer
  end
  object LMDGraphicLabel1: TLMDGraphicLabel
    Left = -96
    Top = 24
    Width = 569
    Height = 104
    Caption = ' Installation'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -32
    Font.Name = 'Arial'
    Font.Style = []
    BevelMode = bmCustom
    BevelStyle = lsSingleLowered
    Factor = 600
    FillColor = 232             // red 232, green 0, blue 0
    FillColorCount = 50
    FillEndColor = clWhite
    Transform = tmHalfcircle
    Transparent = True
  end
  object Fill: TLMDFormFill
    Color = clBlack
    ColorCount = 200
    EndColor = 12697856         // red 0, green 193, blue 193
    Style = gstHorizontal
  end
end
