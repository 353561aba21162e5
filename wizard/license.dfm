object licform: Tlicform
  BorderIcons = []
  BorderStyle = bsSingle
  Caption = ' Installation - Licence Agreement'
  ClientHeight = 326
  ClientWidth = 471
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  FormStyle = fsStayOnTop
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
    Enabled = False
    TabOrder = 1
  end
  object Next: TButton
    Left = 216
    Top = 296
    Width = 75
    Height = 25
    Caption = 'Next >>'
    Default = True
    TabOrder = 2
    OnClick = NextClick
  end
  object Label1: TLabel
    Left = 80
    Top = 16
    Width = 297
    Height = 41
    AutoSize = False
    Caption = ' on your computer'
    WordWrap = True
  end
  object Label2: TLabel
    Left = 80
    Top = 64
    Caption =
      'It is strongly recommended that you exit all Windows programs'#13#10 +
      'before running this setup pregram'
  end
  object Label3: TLabel
    Left = 80
    Top = 112
    Caption =
      'Click Exit to Exit Setup and  then close all programs you '#13#10 +
      'have running. Click Next to continue with the Setup program'
  end
  object Label4: TLabel
    Left = 80
    Top = 152
    Caption =
      '                   This computer program is protected by law and by'#13#10 +
      'international treaties. It may not be altered in any way'#13#10 +
      'without the permission of Tarnwick, the maker of this'#13#10 +
      'program.'
  end
  object Label5: TLabel
    Left = 80
    Top = 152
    Caption = 'Warning:'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clRed
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    Transparent = True
  end
  object Label6: TLabel
    Left = 80
    Top = 216
    Caption =
      'Unauthorised reproduction or distribution of this program, or of'#13#10 +
      'any part of it, may result in severe civil and criminal penalties,'#13#10 +
      'and will be prosecuted to the maximum extent possible under law.'
  end
end
