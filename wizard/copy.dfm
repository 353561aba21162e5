object CopyForm: TCopyForm
  BorderIcons = []
  BorderStyle = bsSingle
  Caption = ' Installation - Start Installation'
  ClientHeight = 326
  ClientWidth = 471
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  object Bevel1: TBevel
    Left = 10
    Top = 280
    Width = 455
    Height = 9
    Shape = bsTopLine
  end
  object Exit: TButton
    Left = 376
    Top = 296
    Width = 75
    Height = 25
    Caption = 'Exit'
    TabOrder = 0
    OnClick = ExitClick
  end
  object Prev: TButton
    Left = 144
    Top = 296
    Width = 75
    Height = 25
    Caption = '<< Prev'
    TabOrder = 1
    OnClick = PrevClick
  end
  object Next: TButton
    Left = 216
    Top = 296
    Width = 75
    Height = 25
    Caption = 'Finish'
    Default = True
    TabOrder = 2
    OnClick = NextClick
  end
  object Label1: TLabel
    Left = 124
    Top = 56
    Caption = #13#10'on your computer. Click Finish to finish setup.'
  end
  object Panel1: TPanel
    Left = -1
    Top = 152
    Width = 473
    Height = 17
    BevelOuter = bvNone
    Caption = 'Extracting Files'
    TabOrder = 3
    Visible = False
  end
  object UnZIP1: TUnZIP
    ConfirmOverwrites = False
    CpuType = cptAuto
    FileSpec.Strings = (
      '*.*')
    ZipCmntBufSize = 2000
    PasswordAttempts = 0
    OnBegin = UnZIP1Begin
    OnEnd = UnZIP1End
    OnProgress = UnZIP1Progress
  end
  object LinkCreator: TShellLink
  end
  object FStorage: TFileStorage
    FileName = 'fenwisp-payload.zip'
  end
  object AHMFadingLabel1: TAHMFadingLabel
    Left = -600
    Top = 216
    Caption = 'Important! Please take your time to look at the updates list'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clRed
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    Visible = False
    BetweenColors = 16
    Fade = True
    FadeAlltheTime = True
    FadeSpeed = 2
  end
  object AHMFadingLabel2: TAHMFadingLabel
    Left = -600
    Top = 232
    Caption = 'In the Settings-->About menu of '
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clRed
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    Visible = False
    BetweenColors = 16
    Fade = True
    FadeAlltheTime = True
    FadeSpeed = 2
  end
  object Filemeter: TLMDMeter
    Left = 64
    Top = 112
    Width = 342
    Height = 23
    BarColor = clNavy
    BarEndColor = clAqua
    ColorCount = 236
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    TextStyle = mtCaption
    Visible = False
  end
  object TotalMeter: TLMDMeter
    Left = 64
    Top = 184
    Width = 342
    Height = 23
    BarColor = clNavy
    BarEndColor = clAqua
    ColorCount = 236
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    TextStyle = mtPercent
    Visible = False
  end
end
